// libFuzzer target: any bytes given as a table with its memo and index files must be
// read exactly or refused with dbf::Error.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "dbf/fuzz/harness.h"

namespace {

// A folder of this process, in memory where the system has one: the engine flushes
// what it rewrites, and a disk would make that the whole cost of a run.
const std::string& folder() {
    static const std::string dir = [] {
        std::string base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path().string();
        std::string tmpl = base + "/vak-fuzz-XXXXXX";
        return std::string(::mkdtemp(tmpl.data()));
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    dbf::fuzz::run(std::string_view(reinterpret_cast<const char*>(data), size), folder());
    return 0;
}
