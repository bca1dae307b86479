#include "bench/bench_root.h"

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

std::string discharges(size_t rows) {
    std::string data = root() + "/Data/";
    std::string path = data + "egresos_" + std::to_string(rows) + ".dbf";
    if (std::filesystem::exists(path) && dbf::Table::open(path).recordCount() == rows) return path;
    std::cerr << "Generando " << rows << " egresos en " << path << "...\n";
    std::filesystem::copy_file(data + "egresos.dbf", path, std::filesystem::copy_options::overwrite_existing);
    dbf::Table t = dbf::Table::open(path);
    demo::generateDischarges(t, data, rows / 2, 2024, 1);
    demo::generateDischarges(t, data, rows - rows / 2, 2025, 2);
    return path;
}

}  // namespace bench
