// The monthly totals: for each unit of the report scope, the discharges or emergency
// attentions that pass the report criteria, in twelve columns by calendar month of
// `fecegr` (the year plays no part), into the workbook of "R02_Egr_Meses" or
// "R02_Eme_Meses". Every program is a unit-row report of the frame; the scope programs
// add zero rows for the hospital-category establishments that have no row.
#pragma once

#include <string>

#include "core/context.h"
#include "reports/criteria.h"
#include "reports/skeleton.h"
#include "reports/unit_rows.h"

namespace reports {

enum class MonthlyProgram {
    Scope,                // `r_tot_meses_t`: rows of the units of the scope, then zero rows
    Establishment,        // `r_tot_meses_e`: one row per establishment of the filtered records
    OlderEstablishment,   // `r_egr_meses_e`
    OlderScope,           // `r_egr_meses_t`: national scope by directorates, then establishments
    Oldest,               // `r_egr_meses`: no zero rows, a narrower sheet
};

// The program's parameters for the criteria as they stand; `xtabla` "emergencias"
// counts emergency attentions, any other value discharges (the older programs always
// count discharges).
UnitRowReport monthlyTotals(const core::Session& s, MonthlyProgram program, const std::string& xtabla = "egresos");

ReportOutcome r_tot_meses_t(core::Context& ctx, const FilterView& view, const std::string& xtabla);
ReportOutcome r_tot_meses_e(core::Context& ctx, const FilterView& view, const std::string& xtabla);
// The older programs: only the establishment report window starts `r_egr_meses_e`.
ReportOutcome r_egr_meses_e(core::Context& ctx, const FilterView& view);
ReportOutcome r_egr_meses_t(core::Context& ctx, const FilterView& view);
ReportOutcome r_egr_meses(core::Context& ctx, const FilterView& view);

}  // namespace reports
