/*
 * Keeps the state and checks behind the export window: two typed dates, the kind shown and the DBF
 * choice. Activation clears the dates and sets the kind flags that the export later turns back
 * into a kind name. Leaving a box and pressing the export button share one check, so a range
 * cannot reach the export without it.
 */
#include "exchange/export_form.h"

#include "core/dates.h"

namespace exchange {

ExportForm::ExportForm(core::Context& ctx, std::string tabla) : ctx_(ctx), tabla_(std::move(tabla)) {}

void ExportForm::activate() {
    const std::optional<FlatKind> kind = flatKind(tabla_);
    egresosShown = kind == FlatKind::Discharges;
    emergenciasShown = kind == FlatKind::Emergencies;
    desde.clear();
    hasta.clear();
}

// An empty date, unreadable text and a day after today are refused in that order. The two boxes
// are compared only when the other parses as a filled date, so either may be typed first; equal
// dates pass.
bool ExportForm::leave(Box box) {
    auto refuse = [&](const char* text) {
        ctx_.ui.status(text, 0);
        return false;
    };
    const std::optional<dbf::Date> d = core::parseDate(box == Box::Desde ? desde : hasta);
    if (d && d->empty()) return refuse("El campo no puede estar vacio");
    if (!d) return refuse("Fecha inválida. VERIFIQUE");
    if (core::today() < *d) return refuse("Fecha futura. VERIFIQUE");
    const std::optional<dbf::Date> other = core::parseDate(box == Box::Desde ? hasta : desde);
    if (other && !other->empty()) {
        if (box == Box::Desde && *other < *d)
            return refuse("Fecha inicial no puede ser posterior a la fecha final. VERIFIQUE");
        if (box == Box::Hasta && *d < *other)
            return refuse("Fecha final no puede ser anterior a la fecha inicial. VERIFIQUE");
    }
    return true;
}

std::optional<ExportForm::Box> ExportForm::generar() {
    for (Box b : {Box::Desde, Box::Hasta}) {
        const std::optional<dbf::Date> d = core::parseDate(b == Box::Desde ? desde : hasta);
        if (d && d->empty()) {
            ctx_.ui.status("Ingrese el rango de fechas a exportar", 0);
            return b;
        }
    }
    // A range typed but left unchecked (a box never left) gets the checks of leaving it.
    for (Box b : {Box::Desde, Box::Hasta})
        if (!leave(b)) return b;
    // With neither flag set the name is empty, and the export then returns without writing.
    const std::string kind = egresosShown ? "exp_egr" : emergenciasShown ? "exp_eme" : "";
    exportar_data(ctx_, kind, desde, hasta, exportarDbf ? 1 : 0, options);
    return std::nullopt;
}

}  // namespace exchange
