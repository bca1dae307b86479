/*
 * Fills the year and date boxes from the report settings, then checks them and writes the dates
 * back. The constructor already stores the whole current year in the settings when either date is
 * unusable; after that they change only when accept passes every check. A typed year reaches both
 * dates through leaveYear, which has to run before accept, as dates of another year are refused.
 */
#include "lookups/periodo.h"

#include "core/dates.h"
#include "core/text.h"

namespace lookups {
namespace {

bool isDate(const dbf::Date& d) { return !d.empty() && d.valid(); }

// A box's text as a date; text that is no date counts as the empty date.
dbf::Date read(const std::string& box) {
    std::optional<dbf::Date> d = core::parseDate(box);
    return d ? *d : dbf::Date{};
}

int number(const std::string& box) {
    std::string t = core::trim(box);
    // 0 stands for no number and falls under accept's 2010 limit; at most four digits also keep v
    // from overflowing.
    if (t.empty() || t.size() > 4) return 0;
    int v = 0;
    for (char c : t) {
        if (c < '0' || c > '9') return 0;
        v = v * 10 + (c - '0');
    }
    return v;
}

}  // namespace

Periodo::Periodo(core::ReportSettings& vm, dbf::Date today) : vm_(vm), today_(today) {
    if (!isDate(vm_._vmfechaini) || !isDate(vm_._vmfechafin)) {
        vm_._vmfechaini = {today.year, 1, 1};
        vm_._vmfechafin = {today.year, 12, 31};
    }
    year = std::to_string(vm_._vmfechaini.year);
    from = core::formatDate(vm_._vmfechaini);
    to = core::formatDate(vm_._vmfechafin);
}

void Periodo::leaveYear() {
    std::string y;
    for (char c : year)
        if (c != ' ') y += c;
    // A typed 24 becomes 0024, not 2024, and accept then refuses it. The first six characters of
    // each date are kept and the year replaces the rest.
    if (y.size() < 4) y.insert(0, 4 - y.size(), '0');
    from = from.substr(0, 6) + y;
    to = to.substr(0, 6) + y;
}

std::optional<Periodo::Refusal> Periodo::accept() {
    const int y = number(year);
    const dbf::Date ini = read(from), fin = read(to);
    if (y < 2010) return Refusal{"El año no puede ser menor al año 2010", Box::Year};
    if (y > today_.year) return Refusal{"El año no puede ser superior al año actual", Box::Year};
    // Text that is no date was read as the empty date, so it gets the same refusal as an empty
    // box.
    if (ini.empty()) return Refusal{"El casillero de Fecha Inicial, es obligatorio", Box::From};
    if (fin.empty()) return Refusal{"El casillero de Fecha Final, es obligatorio", Box::To};
    if (fin < ini) return Refusal{"La Fecha Final no puede ser menor a la Fecha Inicial", Box::To};
    if (ini.year != y) return Refusal{"La Fecha Inicial, no corresponde con el año", Box::From};
    if (fin.year != y) return Refusal{"La Fecha Final, no corresponde con el año", Box::To};
    vm_._vmfechaini = ini;
    vm_._vmfechafin = fin;
    return std::nullopt;
}

}  // namespace lookups
