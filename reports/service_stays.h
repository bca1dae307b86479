// Discharges and stay-days by service and sex: `r_egr_04` counts the discharges per
// establishment and service, `r_egr_05` sums their stay-days, `r_egr_07` sums the
// stay-days per residence district of the patient and service; men and women apart,
// over a copy of the discharges that pass the report criteria, into the workbooks of
// "R04_Egr_Ups_Sexo", "R05_Egr_Ups_Estancias" and "R06_Egr_Ups_Estancias_Reshab".
#pragma once

#include "core/context.h"
#include "reports/criteria.h"
#include "reports/skeleton.h"

namespace reports {

enum class ServiceTable {
    Discharges,   // `r_egr_04`
    Stays,        // `r_egr_05`
    Residence,    // `r_egr_07`
};

ReportDefinition serviceTable(ServiceTable which);

ReportOutcome r_egr_04(core::Context& ctx, const FilterView& view);
ReportOutcome r_egr_05(core::Context& ctx, const FilterView& view);
ReportOutcome r_egr_07(core::Context& ctx, const FilterView& view);

}  // namespace reports
