/*
 * Finds files by name in any letter case and turns stored values into the text that scripts list.
 */
#include "exchange/script_files.h"

#include <cmath>

#include "core/dates.h"
#include "core/text.h"
#include "dbf/files.h"

namespace exchange {

std::string requireFile(const std::string& folder, const std::string& name) {
    if (auto found = dbf::findNoCase(folder + name)) return *found;
    throw ScriptError("No existe el archivo " + name + " en " + folder);
}

std::string outputFile(const std::string& folder, const std::string& name) {
    return dbf::findNoCase(folder + name).value_or(folder + name);
}

std::string textOf(const dbf::Value& v) {
    if (v.isText()) return core::rtrim(v.text());
    if (v.isNumber()) {
        double d = v.number();
        // A whole number is recognised by equalling its floor: 3 gives no decimals, 2.5 gives two,
        // and 1.001 is also written with two.
        return core::formatNumber(d, d == std::floor(d) ? 0 : 2);
    }
    if (v.isDate()) return core::formatDate(v.date());
    if (v.isDateTime()) return core::formatDateTime(v.dateTime());
    if (v.isLogical()) return v.logical() ? "T" : "F";
    return {};
}

}  // namespace exchange
