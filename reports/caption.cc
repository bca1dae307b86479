/*
 * Turns the saved criteria and their displayed captions into header text, and column numbers into
 * letters.
 */
#include "reports/caption.h"

#include "core/text.h"
#include "workbook/cellref.h"
#include "workbook/error.h"

namespace reports {

std::string f_DescCriterio(const core::ReportSettings& vm, const FilterView& v) {
    using core::exactEquals;
    using core::trim;
    std::string out;
    auto part = [&](const std::string& text) { out += text + "; "; };
    if (!exactEquals(vm._vmcatestablecimiento, "0")) part(" " + trim(categoryText(v.cboTipoEstablecimiento)));
    if (!exactEquals(vm._vmservicio, "000000")) part("UPS " + trim(v.txtUPS));
    part("Edad " + trim(v.txtEdad));
    // Three settings share one caption, so any one of them being active adds it once.
    if (!exactEquals(vm._vmgrupoprofesional, "00") || !exactEquals(vm._vmpersonal, "00000000000") || vm._vmgrupomedicos)
        part("Personal " + trim(v.txtPersonal));
    if (!exactEquals(vm._vmfinanciador, "00")) part("Financiador " + trim(v.txtFinanciador));
    if (!exactEquals(vm._vmgrupoetnico, "00") || !exactEquals(vm._vmetnia, "00")) part("Etnia " + trim(v.txtEtnia));
    // Each part ends in "; ", and the age part is always added, so there is always a last
    // separator to cut.
    return out.substr(0, out.rfind(';'));
}

// The check precedes the unsigned cast, which would turn a negative column into a huge one.
std::string f_celdaC(int column) {
    if (column < 1) throw workbook::Error("La columna " + std::to_string(column) + " está fuera de la hoja");
    return workbook::columnLetters(static_cast<std::uint32_t>(column));
}

}  // namespace reports
