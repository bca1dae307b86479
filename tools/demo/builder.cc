/*
 * Creates a demo root folder on disk from the schema and the files embedded in the program. A
 * build first decides whether the target may be touched, then writes the marker, the folders and
 * the tables, and after that the steps that depend on those tables: the import template copies and
 * the generated attentions. Pictures and report templates come last. Table rows come from CSV
 * text, converted cell by cell according to the field type, and a bad cell stops the build with
 * its file, row and column. The report templates can also be rewritten alone in an existing root.
 */
#include "tools/demo/builder.h"

#include <cctype>
#include <charconv>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "dbf/files.h"
#include "dbf/index.h"
#include "tools/demo/attentions.h"
#include "tools/demo/csv.h"
#include "tools/demo/embedded.h"
#include "tools/demo/pictures.h"
#include "tools/demo/password.h"
#include "tools/demo/templates.h"

namespace fs = std::filesystem;

namespace demo {
namespace {

// A catalogue cell that the builder replaces with the hash of the text after it, so
// that no fixed hash (and no fixed salt) ships with the demo.
constexpr std::string_view kHashMarker = "{pwhash}";

int currentYear() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm.tm_year + 1900;
}

// The row number counts the heading line as row 1. Being noreturn, this lets cellValue end a
// branch with an error and no return value.
[[noreturn]] void cellError(const std::string& file, size_t row, const std::string& column, const std::string& why) {
    throw std::runtime_error(file + ", fila " + std::to_string(row) + ", columna " + column + ": " + why);
}

// The whole text must be a number: "12a" and an empty text fail, because parsing has to stop
// exactly at the end.
bool parseInt(std::string_view s, int& out) {
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size();
}

// "yyyy-mm-dd"
bool parseDate(std::string_view s, dbf::Date& d) {
    // The fixed length and dashes are checked before the substrings are taken. On failure the date
    // may be partly filled, so callers must not use it.
    if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
    if (!parseInt(s.substr(0, 4), d.year) || !parseInt(s.substr(5, 2), d.month) || !parseInt(s.substr(8, 2), d.day))
        return false;
    return d.valid();
}

// Expects a cell with text in it; createTable skips empty ones, which the numeric and date
// branches would reject.
dbf::Value cellValue(const dbf::Field& f, const std::string& cell, const std::string& file, size_t row) {
    using dbf::FieldType;
    switch (f.type) {
    case FieldType::Character:
    case FieldType::Memo:
        // A cell such as "{pwhash}abc" is stored as the hash of "abc". This happens in character
        // and memo fields alone.
        if (cell.starts_with(kHashMarker)) return hashPassword(cell.substr(kHashMarker.size()));
        return cell;
    case FieldType::Numeric: case FieldType::Float: case FieldType::Integer:
    case FieldType::Currency: case FieldType::Double: {
        double d = 0;
        // from_chars ignores the locale, so the decimal sign is a point on any machine; "1,5"
        // stops at the comma and is refused.
        auto [end, ec] = std::from_chars(cell.data(), cell.data() + cell.size(), d);
        if (ec != std::errc() || end != cell.data() + cell.size())
            cellError(file, row, f.name, "número no válido \"" + cell + "\"");
        return d;
    }
    case FieldType::Date: {
        dbf::Date d;
        if (!parseDate(cell, d)) cellError(file, row, f.name, "fecha no válida \"" + cell + "\" (aaaa-mm-dd)");
        return d;
    }
    case FieldType::DateTime: {
        dbf::DateTime t;
        int h = 0, m = 0, sec = 0;
        // The length test comes first, so the fixed positions after it exist. The order of the
        // conditions must stay.
        bool ok = cell.size() == 19 && cell[10] == ' ' && cell[13] == ':' && cell[16] == ':' &&
                  parseDate(std::string_view(cell).substr(0, 10), t.date) &&
                  parseInt(std::string_view(cell).substr(11, 2), h) && parseInt(std::string_view(cell).substr(14, 2), m) &&
                  parseInt(std::string_view(cell).substr(17, 2), sec) && h < 24 && m < 60 && sec < 60;
        if (!ok) cellError(file, row, f.name, "fecha y hora no válidas \"" + cell + "\" (aaaa-mm-dd hh:mm:ss)");
        // Milliseconds since midnight: 08:30:00 gives (8 * 60 + 30) * 60 = 30600 seconds, stored
        // as 30600000.
        t.millis = ((h * 60 + m) * 60 + sec) * 1000;
        return t;
    }
    case FieldType::Logical:
        if (cell == "T" || cell == "S" || cell == "Y") return true;
        if (cell == "F" || cell == "N") return false;
        cellError(file, row, f.name, "valor lógico no válido \"" + cell + "\"");
    }
    cellError(file, row, f.name, "tipo de columna sin conversión");
}

void writeFile(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing before the test matters: buffered bytes may reach the disk only now, and a failure
    // then shows in the stream state.
    out.close();
    if (!out) throw std::runtime_error("No se pudo escribir " + path.string());
}

// Turns a name absent from the schema into an error that names it, so callers can use the result
// without a null test.
const TableDef& schemaTable(const std::string& name) {
    const TableDef* t = findTable(demoSchema(), name);
    if (!t) throw std::runtime_error("La tabla " + name + " no está en schema.txt");
    return *t;
}

}  // namespace

// Paths are relative to the root. Nested ones rely on create_directories to make their parents.
const std::vector<std::string>& demoFolders() {
    static const std::vector<std::string> folders = {
        "Data", "Temp", "Plantillas", "imagen",
        "interfa/egresos/trama", "interfa/egresos/input", "interfa/egresos/output",
        "interfa/emergencia/trama", "interfa/emergencia/input", "interfa/emergencia/output",
    };
    return folders;
}

// The CSV heading decides which columns are filled, so a file may list some of them in any order;
// the others keep their blank value.
void createTable(const TableDef& def, const std::string& dataDir) {
    const std::string path = dataDir + "/" + def.name + ".dbf";
    dbf::Table table = dbf::Table::create(path, def.fields, def.format, dbf::CodePage::Windows1252,
                                          dbf::Access::Exclusive);
    const std::string file = "data/" + def.name + ".csv";
    // Without an embedded file the table stays empty, but it still gets its index below.
    if (auto text = embeddedFile(file)) {
        std::vector<CsvRow> rows = parseCsv(*text);
        if (rows.empty()) throw std::runtime_error(file + ": falta la fila de nombres de columna");
        std::vector<int> columns;
        for (const std::string& name : rows[0]) {
            // The same position is used for the record and for def.fields, so the table must keep
            // the fields in the order of the definition.
            int i = table.fieldIndex(name);
            if (i < 0) throw std::runtime_error(file + ": la columna " + name + " no está en la tabla " + def.name);
            columns.push_back(i);
        }
        for (size_t r = 1; r < rows.size(); ++r) {
            // A short or long row is refused, since its cells could land in the wrong columns.
            // Index 1 is the first data row and is reported as row 2.
            if (rows[r].size() != columns.size())
                throw std::runtime_error(file + ", fila " + std::to_string(r + 1) + ": " +
                                         std::to_string(rows[r].size()) + " campos en lugar de " +
                                         std::to_string(columns.size()));
            dbf::Record rec = table.blankRecord();
            for (size_t c = 0; c < columns.size(); ++c) {
                if (rows[r][c].empty()) continue;
                const dbf::Field& f = def.fields[columns[c]];
                rec[columns[c]] = cellValue(f, rows[r][c], file, r + 1);
            }
            table.append(rec);
        }
    }
    // The index is built after the rows are appended, so that it covers them.
    if (!def.indexKey.empty())
        dbf::Index::build(table, def.indexKey).save(dataDir + "/" + def.name + ".idx");
    table.close();
}

// A root without a Data folder answers false. The extension is lowered before the comparison, so
// "X.DBF" counts as a table.
bool holdsTables(const std::string& root) {
    const std::optional<std::string> data = dbf::findNoCase(root + "/Data");
    std::error_code ec;
    if (!data || !fs::is_directory(*data, ec)) return false;
    for (const fs::directory_entry& e : fs::directory_iterator(*data, ec)) {
        std::string ext = e.path().extension().string();
        // The cast to unsigned char is needed because tolower is undefined for negative values,
        // which a plain char can hold for accented letters.
        for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (ext == ".dbf") return true;
    }
    return false;
}

// The refusals come before the first deletion or write, which is what leaves a refused folder
// untouched.
void buildDemoRoot(const std::string& root, ExistingRoot existing) {
    if (root.empty()) throw std::runtime_error("Falta la carpeta raíz");
    const fs::path base(root);
    std::error_code ec;
    if (fs::exists(base, ec)) {
        if (!fs::is_directory(base, ec))
            throw std::runtime_error("\"" + root + "\" no es una carpeta; no se modifica nada.");
        // A directory iterator equal to the end iterator means there is no entry.
        bool empty = fs::directory_iterator(base) == fs::directory_iterator();
        if (!empty) {
            // This applies under Replace as well: permission to replace never extends to a
            // non-empty folder that lacks the marker.
            if (!fs::exists(base / kMarkerFile))
                throw std::runtime_error("La carpeta \"" + root +
                                         "\" no está vacía y no es una carpeta de demostración de VAK; "
                                         "no se modifica nada.");
            // Its tables may hold records typed or generated since: they go only when asked.
            if (existing == ExistingRoot::Refuse && holdsTables(root))
                throw RootHoldsTables("La carpeta \"" + root + "\" ya tiene tablas; no se modifica nada.");
            // Removes the contents but keeps the root folder itself. The old marker goes too and
            // is written again below.
            for (const fs::directory_entry& e : fs::directory_iterator(base)) fs::remove_all(e.path());
        }
    } else {
        fs::create_directories(base);
    }
    // The marker goes first, so that a build cut short can be replaced by the next one.
    writeFile(base / kMarkerFile, "Carpeta de demostración de VAK creada por vak_demo_root.\n");
    for (const std::string& folder : demoFolders()) fs::create_directories(base / folder);

    const std::string dataDir = (base / "Data").string();
    // Must precede the copies and the attentions below, which read the finished tables from this
    // folder.
    for (const TableDef& def : demoSchema()) createTable(def, dataDir);

    // The import templates wait in the trama folders, where the menu tells users to copy them from.
    fs::copy_file(base / "Data" / (schemaTable("egresos_imp").name + ".dbf"),
                  base / "interfa/egresos/trama/egresos.dbf", fs::copy_options::overwrite_existing);
    fs::copy_file(base / "Data" / (schemaTable("emergencia_imp").name + ".dbf"),
                  base / "interfa/emergencia/trama/emergencia.dbf", fs::copy_options::overwrite_existing);

    // Outpatient attentions of this year and of 2013, so that both sets of immunisation
    // columns have records to count.
    {
        dbf::Table qor = dbf::Table::open((base / "Data" / "qor.dbf").string(), dbf::Access::Exclusive);
        const int year = currentYear();
        // Asking for exactly the number of combinations, 22140, gives each one a single record.
        // The fixed seed repeats the same draws as long as the catalogues and the date range are
        // the same.
        generateAttentions(qor, dataDir, attentionCombinations(4), year, 2026);
        // 11070 records over two shapes. The guard avoids a second batch when the current year is
        // 2013, and the error the generator throws for a year still to come.
        if (year > 2013) generateAttentions(qor, dataDir, attentionCombinations(2), 2013, 2013, 2);
        qor.close();
    }
    for (const Picture& p : pictures()) writeFile(base / "imagen" / p.file, pictureFile(p));
    writeTemplates((base / "Plantillas").string());
}

void writeDemoTemplates(const std::string& root) {
    const std::optional<std::string> data = dbf::findNoCase(root + "/Data");
    std::error_code ec;
    // An empty root would turn root + "/Data" into the absolute path /Data, so it is refused even
    // if that folder exists.
    if (root.empty() || !data || !fs::is_directory(*data, ec))
        throw std::runtime_error("\"" + root + "\" no es una carpeta raíz (no tiene carpeta Data); no se modifica nada.");
    // An existing templates folder is reused under the spelling it has on disk; the plain name is
    // used when none is found.
    const fs::path templates = dbf::findNoCase(root + "/Plantillas").value_or(root + "/Plantillas");
    fs::create_directories(templates);
    writeTemplates(templates.string());
}

}  // namespace demo
