// vak_gen_records <root> egresos|emergencias|qor N [year] [seed]: appends N synthetic
// records to the record table (or the outpatient attention table) of a root folder's
// data folder, of the current year unless another is given.
#include <charconv>
#include <cstdio>
#include <ctime>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/command_options.h"
#include "core/errors.h"
#include "dbf/files.h"
#include "dbf/table.h"
#include "tools/demo/attentions.h"
#include "tools/demo/generator.h"

namespace {

// from_chars has to consume the whole text, so "12x", an empty text and a number too large for T
// are refused. With "12x" `out` has already become 12, so a caller must not use it after false.
template <class T>
bool parse(std::string_view s, T& out) {
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size();
}

void usage(std::FILE* to) {
    std::fprintf(to,
                 "Uso: vak_gen_records <carpeta raíz> egresos|emergencias|qor <cantidad> [año] [semilla]\n"
                 "Agrega registros sintéticos a una tabla de la carpeta Data de una carpeta raíz: egresos,\n"
                 "emergencias o las atenciones de consulta externa (qor). El año es el actual si no se\n"
                 "indica otro (el periodo de los reportes al empezar); la semilla, 1.\n");
}

}  // namespace

int main(int argc, char** argv) {
    // The three arguments read below without a size check rest on the minimum of 3 given here;
    // year and seed are looked at only when present.
    const core::CommandSyntax syntax{"vak_gen_records", usage, {}, 3, 5};
    const auto line = core::readArguments(argc, argv, syntax);
    if (const int* code = std::get_if<int>(&line)) return *code;
    const std::vector<std::string>& args = std::get<core::CommandArguments>(line).arguments;
    const std::string& root = args[0];
    const std::string& kind = args[1];
    if (kind != "egresos" && kind != "emergencias" && kind != "qor")
        return core::refuseArguments(syntax, "tipo de registro desconocido \"" + kind + "\".");
    size_t n = 0;
    // n is unsigned, so from_chars refuses "-5" at the minus sign instead of wrapping it to a huge
    // count.
    if (!parse(args[2], n) || n == 0 || n > 50000000)
        return core::refuseArguments(syntax, "cantidad no válida \"" + args[2] + "\" (de 1 a 50000000).");
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    // tm_year counts from 1900: 124 stands for 2024. The parse below replaces this default when a
    // year was given.
    int year = tm.tm_year + 1900;
    if (args.size() > 3 && (!parse(args[3], year) || year < 2000))
        return core::refuseArguments(syntax, "año no válido \"" + args[3] + "\".");
    uint32_t seed = 1;
    if (args.size() > 4 && !parse(args[4], seed))
        return core::refuseArguments(syntax, "semilla no válida \"" + args[4] + "\".");
    // The arguments are settled before any file is opened; from here on an exception ends as one
    // message on stderr and exit code 1.
    try {
        auto dataDir = dbf::findNoCase(root + "/Data");
        if (!dataDir) throw std::runtime_error("No existe la carpeta Data en " + root);
        auto path = dbf::findNoCase(*dataDir + "/" + kind + ".dbf");
        if (!path) throw std::runtime_error("No existe la tabla " + kind + ".dbf en " + *dataDir);
        dbf::Table table = dbf::Table::open(*path, dbf::Access::Shared);
        // kind was checked against the three names above, so the last branch can only be
        // emergencias.
        if (kind == "egresos") demo::generateDischarges(table, *dataDir, n, year, seed);
        else if (kind == "qor") demo::generateAttentions(table, *dataDir, n, year, seed);
        else demo::generateEmergencies(table, *dataDir, n, year, seed);
        // Closed inside the try, so that an exception from closing prevents the success line
        // below.
        table.close();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vak_gen_records: %s\n", core::failureMessage(e).c_str());
        return 1;
    }
    std::printf("%zu registros agregados a %s (año %d, semilla %u)\n", n, kind.c_str(), year, seed);
    return 0;
}
