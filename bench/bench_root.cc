#include "bench/bench_root.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "dbf/table.h"
#include "tools/demo/builder.h"
#include "tools/demo/generator.h"

namespace bench {

const std::string& root() {
    static const std::string r = [] {
        const char* env = std::getenv("VAK_BENCH_DIR");
        std::string dir = std::string(env ? env : "/tmp/vak-bench") + "/root";
        if (!std::filesystem::exists(dir + "/Data/egresos.dbf")) demo::buildDemoRoot(dir);
        return dir;
    }();
    return r;
}

namespace {

std::string records(const std::string& table, size_t rows,
                    void (*generate)(dbf::Table&, const std::string&, size_t, int, uint32_t)) {
    std::string data = root() + "/Data/";
    std::string path = data + table + "_" + std::to_string(rows) + ".dbf";
    if (std::filesystem::exists(path) && dbf::Table::open(path).recordCount() == rows) return path;
    std::cerr << "Generando " << rows << " " << table << " en " << path << "...\n";
    std::filesystem::copy_file(data + table + ".dbf", path, std::filesystem::copy_options::overwrite_existing);
    dbf::Table t = dbf::Table::open(path);
    generate(t, data, rows / 2, 2024, 1);
    generate(t, data, rows - rows / 2, 2025, 2);
    return path;
}

}  // namespace

std::string discharges(size_t rows) { return records("egresos", rows, &demo::generateDischarges); }

std::string emergencies(size_t rows) { return records("emergencias", rows, &demo::generateEmergencies); }

void copyFile(const std::string& from, const std::string& to, bool flush) {
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
    if (flush) {
        int fd = ::open(to.c_str(), O_RDONLY);
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace bench
