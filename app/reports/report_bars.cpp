/*
 * Binds report programs to bar names in the main window. The programs fall into three groups by
 * the arguments they take, and each group has a table and a loop that registers one handler per
 * entry. A handler runs its program under the error handler and ignores the outcome it returns.
 * The handlers keep references to the context and the criteria, which must outlive them.
 */
#include "app/reports/report_bars.h"

#include <sstream>

#include "app/guard.h"
#include "app/mainwindow.h"
#include "reports/maternal.h"
#include "reports/monthly.h"
#include "reports/morbidity.h"
#include "reports/ncd_list.h"
#include "reports/service_stays.h"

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
        // Name and program are copied into the handler because the table is a local array that is
        // gone once this function returns.
        main.setHandler(name, [&ctx, &criteria, name = std::string(name), program = program](const std::string& args) {
            // "egresos", "emergencias D" or "emergencias *".
            std::istringstream words(args);
            std::string xtabla, xtdx;
            // "emergencias D" gives "emergencias" and "D"; "egresos" alone leaves xtdx empty.
            // Words after the second are dropped.
            words >> xtabla >> xtdx;
            // The view is read when the bar runs, so filters changed after registration count.
            app::guarded(ctx, name, "generar el reporte", [&] { program(ctx, criteria.view, xtabla, xtdx); });
        });
    }

    // The maternal, monthly and case-list programs take the bar's one argument ("Egreso",
    // "Parto", "egresos", "emergencias"); the stay tables none.
    using WithArgument = reports::ReportOutcome (*)(core::Context&, const reports::FilterView&, const std::string&);
    const std::pair<const char*, WithArgument> withArgument[] = {
        {"r_egr_partos", reports::r_egr_partos},   {"r_egr_partos_e", reports::r_egr_partos_e},
        {"r_tot_meses_t", reports::r_tot_meses_t}, {"r_tot_meses_e", reports::r_tot_meses_e},
        {"r_dnt", reports::r_dnt},
    };
    for (const auto& [name, program] : withArgument)
        main.setHandler(name, [&ctx, &criteria, name = std::string(name), program = program](const std::string& args) {
            // The argument text goes through whole, without being split into words.
            app::guarded(ctx, name, "generar el reporte", [&] { program(ctx, criteria.view, args); });
        });
    using NoArgument = reports::ReportOutcome (*)(core::Context&, const reports::FilterView&);
    const std::pair<const char*, NoArgument> noArgument[] = {
        {"r_egr_04", reports::r_egr_04}, {"r_egr_05", reports::r_egr_05}, {"r_egr_07", reports::r_egr_07}};
    for (const auto& [name, program] : noArgument)
        main.setHandler(name, [&ctx, &criteria, name = std::string(name), program = program](const std::string&) {
            app::guarded(ctx, name, "generar el reporte", [&] { program(ctx, criteria.view); });
        });
}
