// libFuzzer target: any bytes given as a table must open with an error or read cleanly.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "dbf/index.h"
#include "dbf/table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/vak-fuzz-" + std::to_string(::getpid()) + ".dbf";
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return 0;
    ssize_t w = ::write(fd, data, size);
    ::close(fd);
    if (w != static_cast<ssize_t>(size)) return 0;
    try {
        dbf::Table t = dbf::Table::open(path, dbf::Access::ReadOnly);
        t.forEach([](const dbf::RowView& r) {
            for (size_t i = 0; i < r.schema().size(); ++i) r.value(static_cast<int>(i));
        });
        if (!t.fields().empty()) {
            dbf::Index ix = dbf::Index::build(t, {t.fields()[0].name});
            ix.ordered(t);
        }
    } catch (const dbf::Error&) {
    }
    return 0;
}
