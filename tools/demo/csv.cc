/*
 * Splits CSV text into rows in a single pass over its characters, with flags that tell whether the
 * position is inside quotes or just past a closing quote. endField moves the finished field into
 * the row and endRow moves the row into the result. Line breaks inside quotes also advance the
 * line number that error messages give.
 */
#include "tools/demo/csv.h"

#include <stdexcept>

namespace demo {

std::vector<CsvRow> parseCsv(std::string_view text) {
    std::vector<CsvRow> rows;
    CsvRow row;
    std::string field;
    bool quoted = false;      // inside a quoted field
    bool wasQuoted = false;   // the current field was quoted; only a separator may follow
    bool any = false;         // the current row has content
    int line = 1;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    auto endField = [&] {
        row.push_back(std::move(field));
        field.clear();
        wasQuoted = false;
    };
    auto endRow = [&] {
        // A blank line adds no row, while a trailing comma still closes an empty field: "a," gives
        // two fields.
        if (any || !row.empty()) {
            endField();
            rows.push_back(std::move(row));
        }
        row.clear();
        any = false;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quoted) {
            if (c == '"') {
                if (i + 1 < text.size() && text[i + 1] == '"') { field += '"'; ++i; }
                else { quoted = false; wasQuoted = true; }
            } else {
                if (c == '\n') ++line;
                field += c;
            }
            continue;
        }
        if (c == ',') { endField(); any = true; continue; }
        // Only a CR before LF is dropped; a lone CR stays in the field as text.
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        if (c == '\n') { endRow(); ++line; continue; }
        if (wasQuoted)
            throw std::runtime_error("CSV, línea " + std::to_string(line) + ": texto después de unas comillas de cierre");
        if (c == '"') {
            if (!field.empty())
                throw std::runtime_error("CSV, línea " + std::to_string(line) + ": comillas dentro de un campo sin comillas");
            quoted = true;
            // Lets a line holding just "" count as a row with one empty field.
            any = true;
            continue;
        }
        field += c;
        any = true;
    }
    if (quoted) throw std::runtime_error("CSV, línea " + std::to_string(line) + ": comillas sin cerrar");
    endRow();
    return rows;
}

}  // namespace demo
