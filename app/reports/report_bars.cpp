#include "app/reports/report_bars.h"

#include <sstream>

#include "app/guard.h"
#include "app/mainwindow.h"
#include "reports/morbidity.h"

void registerReportBars(MainWindow& main, core::Context& ctx, reports::Criteria& criteria) {
    using Program = reports::ReportOutcome (*)(core::Context&, const reports::FilterView&, const std::string&,
                                               const std::string&);
    const std::pair<const char*, Program> morbidity[] = {
        {"r_morb_dx", reports::r_morb_dx},
        {"r_morb_cat", reports::r_morb_cat},
        {"r_morb_gru", reports::r_morb_gru},
        {"r_morb_cap", reports::r_morb_cap},
    };
    for (const auto& [name, program] : morbidity) {
        main.setHandler(name, [&ctx, &criteria, name = std::string(name), program = program](const std::string& args) {
            // "egresos", "emergencias D" or "emergencias *".
            std::istringstream words(args);
            std::string xtabla, xtdx;
            words >> xtabla >> xtdx;
            app::guarded(ctx, name, "generar el reporte", [&] { program(ctx, criteria.view, xtabla, xtdx); });
        });
    }
}
