// vak_gen_records <root> egresos|emergencias|qor N [year] [seed]: appends N synthetic
// records to the record table (or the outpatient attention table) of a root folder's
// data folder.
#include <charconv>
#include <cstdio>
#include <ctime>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

#include "dbf/files.h"
#include "dbf/table.h"
#include "tools/demo/attentions.h"
#include "tools/demo/generator.h"

namespace {

template <class T>
bool parse(std::string_view s, T& out) {
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size();
}

int usage() {
    std::fprintf(stderr, "Uso: vak_gen_records <carpeta raíz> egresos|emergencias|qor <cantidad> [año] [semilla]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4 || argc > 6) return usage();
    const std::string root = argv[1];
    const std::string kind = argv[2];
    if (kind != "egresos" && kind != "emergencias" && kind != "qor") {
        std::fprintf(stderr, "vak_gen_records: tipo de registro desconocido \"%s\"\n", argv[2]);
        return usage();
    }
    size_t n = 0;
    if (!parse(argv[3], n) || n == 0 || n > 50000000) {
        std::fprintf(stderr, "vak_gen_records: cantidad no válida \"%s\" (de 1 a 50000000)\n", argv[3]);
        return 2;
    }
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    int year = tm.tm_year + 1900;
    if (argc > 4 && (!parse(argv[4], year) || year < 2000)) {
        std::fprintf(stderr, "vak_gen_records: año no válido \"%s\"\n", argv[4]);
        return 2;
    }
    uint32_t seed = 1;
    if (argc > 5 && !parse(argv[5], seed)) {
        std::fprintf(stderr, "vak_gen_records: semilla no válida \"%s\"\n", argv[5]);
        return 2;
    }
    try {
        auto dataDir = dbf::findNoCase(root + "/Data");
        if (!dataDir) throw std::runtime_error("No existe la carpeta Data en " + root);
        auto path = dbf::findNoCase(*dataDir + "/" + kind + ".dbf");
        if (!path) throw std::runtime_error("No existe la tabla " + kind + ".dbf en " + *dataDir);
        dbf::Table table = dbf::Table::open(*path, dbf::Access::Shared);
        if (kind == "egresos") demo::generateDischarges(table, *dataDir, n, year, seed);
        else if (kind == "qor") demo::generateAttentions(table, *dataDir, n, year, seed);
        else demo::generateEmergencies(table, *dataDir, n, year, seed);
        table.close();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vak_gen_records: %s\n", e.what());
        return 1;
    }
    std::printf("%zu registros agregados a %s (año %d, semilla %u)\n", n, kind.c_str(), year, seed);
    return 0;
}
