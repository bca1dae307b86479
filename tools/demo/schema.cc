/*
 * Reads a line-based description of database tables into a list of definitions. A "table" line
 * opens a definition, and the index, layout and column lines after it apply to the latest one, so
 * the order of lines carries meaning. Errors are thrown as exceptions, with the line number where
 * one line is to blame. The demo's own schema comes from a file embedded in the program and is
 * parsed once, on first use.
 */
#include "tools/demo/schema.h"

#include <charconv>
#include <sstream>
#include <stdexcept>

#include "core/record_layout.h"
#include "tools/demo/embedded.h"

namespace demo {
namespace {

std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

int number(const std::string& w, int lineNo) {
    int v = 0;
    auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
    // The end check rejects trailing characters, as in "12x", and the error code covers text
    // without digits and values too large for an int.
    if (ec != std::errc() || end != w.data() + w.size() || v < 0)
        throw std::runtime_error("schema.txt, línea " + std::to_string(lineNo) + ": número no válido \"" + w + "\"");
    return v;
}

dbf::Field column(const std::vector<std::string>& w, int lineNo) {
    auto fail = [&](const std::string& why) {
        throw std::runtime_error("schema.txt, línea " + std::to_string(lineNo) + ": " + why);
    };
    if (w.size() < 2 || w[1].size() != 1) fail("se esperaba <columna> <tipo> [<ancho> [<decimales>]]");
    const std::string& name = w[0];
    if (name.size() > 10) fail("el nombre " + name + " pasa de 10 caracteres");
    // A missing width becomes -1, so the test for a positive width catches both a missing one and
    // a written 0.
    int len = w.size() > 2 ? number(w[2], lineNo) : -1;
    int dec = w.size() > 3 ? number(w[3], lineNo) : 0;
    if (w.size() > 4) fail("sobran palabras");
    // Called only for the types whose width is free. For the others a width is still checked as a
    // number but then not used.
    auto needLength = [&] { if (len <= 0) fail("la columna " + name + " necesita un ancho"); };
    switch (w[1][0]) {
    case 'C': needLength(); if (len > 254) fail("ancho de texto mayor que 254"); return dbf::Field::character(name, len);
    // The decimals must be fewer than the width: 5 with 2 passes, 2 with 2 does not.
    case 'N': needLength(); if (dec >= len) fail("decimales fuera del ancho"); return dbf::Field::numeric(name, len, dec);
    case 'F': needLength(); if (dec >= len) fail("decimales fuera del ancho"); return dbf::Field::floating(name, len, dec);
    case 'D': return dbf::Field::date(name);
    case 'L': return dbf::Field::logical(name);
    case 'I': return dbf::Field::integer(name);
    case 'T': return dbf::Field::dateTime(name);
    case 'Y': return dbf::Field::currency(name);
    // The decimals are the fourth word, so a width has to be written before them even though this
    // type ignores it.
    case 'B': return dbf::Field::doubleField(name, dec);
    default: fail("tipo desconocido \"" + w[1] + "\"");
    }
    // Not reached, since fail always throws.
    return {};
}

}  // namespace

std::vector<TableDef> parseSchema(std::string_view text) {
    std::vector<TableDef> out;
    std::istringstream in{std::string(text)};
    int lineNo = 0;
    for (std::string line; std::getline(in, line);) {
        // Counted before comments and empty lines are skipped, so that messages give the line as
        // an editor shows it.
        ++lineNo;
        if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::vector<std::string> w = words(line);
        if (w.empty()) continue;
        auto fail = [&](const std::string& why) {
            throw std::runtime_error("schema.txt, línea " + std::to_string(lineNo) + ": " + why);
        };
        // The three keywords are compared exactly, in lower case. Any other first word is taken as
        // a column name, so a column cannot bear one of these names.
        if (w[0] == "table") {
            if (w.size() != 3) fail("se esperaba table <nombre> <dbase3|extended>");
            // Searches the tables read so far, with the same name comparison used for lookups
            // later.
            if (findTable(out, w[1])) fail("la tabla " + w[1] + " ya fue definida");
            TableDef t;
            t.name = w[1];
            if (w[2] == "dbase3") t.format = dbf::Format::DBase3;
            else if (w[2] == "extended") t.format = dbf::Format::Extended;
            else fail("formato desconocido \"" + w[2] + "\"");
            out.push_back(std::move(t));
        } else if (w[0] == "index") {
            if (out.empty()) fail("index antes de table");
            if (w.size() != 2) fail("se esperaba index <columna>[+<columna>...]");
            TableDef& t = out.back();
            if (!t.indexKey.empty()) fail("la tabla " + t.name + " ya tiene índice");
            std::string key = w[1];
            for (size_t start = 0;;) {
                size_t plus = key.find('+', start);
                // For "anio+mes" the first part is "anio" and the search goes on from position 5.
                // The last part has no plus; the length is then far too large and substr cuts it
                // at the end of the text. A trailing plus gives an empty part, which the check
                // below rejects.
                std::string part = key.substr(start, plus - start);
                bool known = false;
                // Only columns already read are known, so the index line must follow the columns
                // it names.
                for (const dbf::Field& f : t.fields) known = known || dbf::sameName(f.name, part);
                if (!known) fail("la clave " + part + " no es una columna de " + t.name);
                t.indexKey.push_back(part);
                if (plus == std::string::npos) break;
                start = plus + 1;
            }
        } else if (w[0] == "layout") {
            if (out.empty()) fail("layout antes de table");
            if (w.size() != 2) fail("se esperaba layout <tabla de registros>");
            const core::RecordLayout* l = core::layouts::find(w[1]);
            if (!l) fail("no hay descripción de la tabla de registros " + w[1]);
            TableDef& t = out.back();
            // The assignment below replaces the whole field list, so columns written earlier would
            // be lost. Further columns may follow a layout line.
            if (!t.fields.empty()) fail("layout después de columnas en " + t.name);
            t.fields = l->fields();
        } else {
            if (out.empty()) fail("columna antes de table");
            TableDef& t = out.back();
            dbf::Field f = column(w, lineNo);
            for (const dbf::Field& g : t.fields)
                if (dbf::sameName(g.name, f.name)) fail("columna repetida " + f.name);
            // Of the types above, this leaves integer, date-time, currency and double to the
            // extended format.
            if (f.type != dbf::FieldType::Character && f.type != dbf::FieldType::Numeric &&
                f.type != dbf::FieldType::Date && f.type != dbf::FieldType::Logical &&
                f.type != dbf::FieldType::Float && t.format == dbf::Format::DBase3)
                fail("el tipo de " + f.name + " no existe en dBase III");
            t.fields.push_back(std::move(f));
        }
    }
    // Possible only after the last line, since columns may come at any point until the next table
    // begins.
    for (const TableDef& t : out)
        if (t.fields.empty()) throw std::runtime_error("schema.txt: la tabla " + t.name + " no tiene columnas");
    return out;
}

const std::vector<TableDef>& demoSchema() {
    // If reading or parsing throws, the static stays unset and the next call tries again.
    static const std::vector<TableDef> schema = [] {
        auto text = embeddedFile("schema.txt");
        if (!text) throw std::runtime_error("Falta schema.txt en el programa");
        return parseSchema(*text);
    }();
    return schema;
}

// Null when no table has the name. The pointer leads into the given vector and holds only while
// that vector lives and is not changed.
const TableDef* findTable(const std::vector<TableDef>& schema, std::string_view name) {
    for (const TableDef& t : schema)
        if (dbf::sameName(t.name, name)) return &t;
    return nullptr;
}

}  // namespace demo
