// Small command-line window on the engine, used by the interoperability checks:
//   dbf_tool dump <table>              every row as JSON, deleted ones flagged
//   dbf_tool sample <table> <dbase3|extended>   writes the fixed sample table
// It reads its line with the commands' own reader, which needs only the standard
// library, so it builds with the engine alone.
#include <cmath>
#include <cstdio>
#include <iostream>
#include <string>
#include <variant>
#include <vector>

#include "core/command_options.h"
#include "dbf/table.h"

using namespace dbf;

namespace {

std::string json(const std::string& s) {
    std::string o = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') { o += '\\'; o += static_cast<char>(c); }
        else if (c < 0x20) { char b[8]; std::snprintf(b, sizeof b, "\\u%04x", c); o += b; }
        else o += static_cast<char>(c);
    }
    return o + "\"";
}

// Strips trailing spaces only; leading spaces and tabs stay, and an all-blank text becomes the
// empty string.
std::string rtrim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Turns one value into a JSON token by testing its kinds in turn. Null goes first, and whatever no
// test claims is read as a date-time. Empty dates also print as null, so the output doesn't tell
// them apart from null values.
std::string show(const Value& v) {
    char b[64];
    if (v.isNull()) return "null";
    if (v.isText()) return json(rtrim(v.text()));
    if (v.isLogical()) return v.logical() ? "true" : "false";
    // Up to ten significant digits without trailing zeros: 61.25 prints as 61.25 and 3.0 as 3.
    if (v.isNumber()) { std::snprintf(b, sizeof b, "%.10g", v.number()); return b; }
    if (v.isDate()) {
        Date d = v.date();
        if (d.empty()) return "null";
        std::snprintf(b, sizeof b, "\"%04d-%02d-%02d\"", d.year, d.month, d.day);
        return b;
    }
    DateTime t = v.dateTime();
    if (t.empty()) return "null";
    // Whole seconds since midnight; the milliseconds are dropped. For 10:30:05, s is 37805: 37805
    // / 3600 = 10, 630 % 60 = 30, 37805 % 60 = 5.
    int s = t.millis / 1000;
    std::snprintf(b, sizeof b, "\"%04d-%02d-%02dT%02d:%02d:%02d\"", t.date.year, t.date.month, t.date.day, s / 3600,
                  s / 60 % 60, s % 60);
    return b;
}

// Writes a single JSON object piece by piece while reading, so rows are never gathered in memory.
// Each row's values follow the order of the fields array.
int dump(const std::string& path) {
    Table t = Table::open(path, Access::ReadOnly);
    std::cout << "{\"format\":\"" << (t.format() == Format::Extended ? "extended" : "dbase3") << "\",\"fields\":[";
    for (size_t i = 0; i < t.fields().size(); ++i) {
        const Field& f = t.fields()[i];
        // The cast makes the stream print the field type as a character, not a number.
        std::cout << (i ? "," : "") << "[" << json(f.name) << ",\"" << static_cast<char>(f.type) << "\"," << f.length
                  << "," << f.decimals << "]";
    }
    std::cout << "],\"rows\":[";
    for (size_t r = 0; r < t.recordCount(); ++r) {
        Record rec = t.read(r);
        std::cout << (r ? "," : "") << "{\"deleted\":" << (rec.deleted ? "true" : "false") << ",\"values\":[";
        for (size_t i = 0; i < rec.size(); ++i) std::cout << (i ? "," : "") << show(rec[i]);
        std::cout << "]}";
    }
    std::cout << "]}\n";
    return 0;
}

// Rows are appended through named fields, so the names here and in the loop below must match.
int sample(const std::string& path, Format fmt) {
    std::vector<Field> fields = {Field::character("nombre", 25), Field::numeric("edad", 3), Field::numeric("peso", 7, 2),
                                 Field::date("fecing"), Field::logical("vivo")};
    if (fmt == Format::Extended) {
        fields.push_back(Field::dateTime("fechareg"));
        fields.push_back(Field::integer("dias"));
        fields.push_back(Field::currency("costo"));
        fields.push_back(Field::doubleField("ratio"));
    }
    Table t = Table::create(path, fields, fmt);
    // Every row carries values for both formats; the last four are left unused for dBase III.
    struct Row { const char* name; int age; double w; Date d; bool alive; DateTime ts; int days; double cost; double ratio; };
    const Row rows[] = {
        {"María José Peña", 34, 61.25, {2016, 6, 15}, true, {{2016, 6, 15}, (10 * 3600 + 30 * 60 + 5) * 1000}, 3, 12.5, 0.25},
        {"Borrado Ñandú", 1, 3.5, {2000, 2, 29}, false, {{2000, 2, 29}, 0}, -1, 0, -2},
        {"Último Ángel", 0, 0, {}, false, {}, 0, 0, 0},
    };
    for (const Row& r : rows) {
        Record rec = t.blankRecord();
        rec["nombre"] = r.name;
        rec["edad"] = r.age;
        rec["peso"] = r.w;
        rec["fecing"] = r.d;
        rec["vivo"] = r.alive;
        // Must be the same condition that added these four fields above.
        if (fmt == Format::Extended) {
            rec["fechareg"] = r.ts;
            rec["dias"] = r.days;
            rec["costo"] = r.cost;
            rec["ratio"] = r.ratio;
        }
        t.append(rec);
    }
    // Record numbers start at 0, so this flags the second row, "Borrado Ñandú", which dump then
    // shows with deleted true.
    t.markDeleted(1);
    return 0;
}

void usage(std::FILE* to) {
    std::fprintf(to,
                 "Uso: dbf_tool dump <tabla>\n"
                 "     dbf_tool sample <tabla> dbase3|extended\n"
                 "dump escribe cada fila de la tabla en JSON (las borradas, marcadas); sample escribe la\n"
                 "tabla de muestra fija en el formato dBase III o en el extendido.\n");
}

}  // namespace

int main(int argc, char** argv) {
    const core::CommandSyntax syntax{"dbf_tool", usage, {}, 2, 3};
    const auto line = core::readArguments(argc, argv, syntax);
    // An int here is an exit code already settled by the reader, so there is nothing left to run.
    if (const int* code = std::get_if<int>(&line)) return *code;
    const std::vector<std::string>& args = std::get<core::CommandArguments>(line).arguments;
    try {
        // Valid commands return first; the refusals below rely on that, each one narrowing what
        // can still be wrong.
        if (args[0] == "dump" && args.size() == 2) return dump(args[1]);
        if (args[0] == "sample" && args.size() == 3 && (args[2] == "dbase3" || args[2] == "extended"))
            return sample(args[1], args[2] == "dbase3" ? Format::DBase3 : Format::Extended);
        if (args[0] != "dump" && args[0] != "sample") return core::refuseArguments(syntax, "orden desconocida \"" + args[0] + "\".");
        if (args[0] == "sample" && args.size() == 3)
            return core::refuseArguments(syntax, "formato desconocido \"" + args[2] + "\" (dbase3 o extended).");
        // With two arguments only sample gets here, lacking its format; with three it is dump, and
        // args[2] is the extra one.
        return core::refuseArguments(syntax, args.size() == 2 ? "faltan argumentos." : "sobra el argumento \"" + args[2] + "\".");
    } catch (const std::exception& e) {
        // Exceptions from opening, reading or writing the table end here as a message on stderr
        // and exit code 1, leaving stdout for the JSON.
        std::cerr << e.what() << "\n";
        return 1;
    }
}
