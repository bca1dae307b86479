// The flat export window `d_exportar` ("Reporte Plano") without its widgets: the kind
// fixed by the window's argument, the two date boxes with their checks, "Exportar en
// DBF" and "Generar", which runs `exportar_data`.
#pragma once

#include <optional>
#include <string>

#include "core/context.h"
#include "exchange/flat_export.h"

namespace exchange {

class ExportForm {
public:
    ExportForm(core::Context& ctx, std::string tabla);

    // The argument the window was opened with ("exp_egr" or "exp_eme").
    const std::string& tabla() const { return tabla_; }

    // Each activation: only the kind's option is shown, chosen; both dates are emptied.
    void activate();
    bool egresosShown = false, emergenciasShown = false;

    enum class Box { Desde, Hasta };
    // The boxes' texts, dd-mm-yyyy (blanks where nothing is typed).
    std::string desde, hasta;
    bool exportarDbf = false;

    // Leaving a date box: false, after its transient message, keeps the focus there.
    bool leave(Box box);
    // "Generar": the box to put the focus in when the range is not complete; nullopt
    // once the export has run.
    std::optional<Box> generar();

    // How the export is run (the rows a sheet holds).
    FlatOptions options;

private:
    core::Context& ctx_;
    std::string tabla_;
};

}  // namespace exchange
