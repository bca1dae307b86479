// The non-communicable-disease case list `r_dnt`: one row per record and diagnosis slot
// of hypertensive disease, diabetes mellitus, E16 or E78 among the discharges or
// emergency attentions that pass the report criteria (records that agree in every
// listed value share a row and are counted in it), with the patient, the
// establishment, the age band and the month, into the sheet "Hoja1" of the workbook of
// "R_DNT_Fto2016", whose sheet "HTA" takes the header cells. The case list itself is
// the one the developer scripts build (core/ncd_cases.h).
#pragma once

#include <string>

#include "core/context.h"
#include "reports/criteria.h"
#include "reports/skeleton.h"

namespace reports {

// `xtabla` "emergencias" lists emergency attentions, any other value discharges.
ReportDefinition ncdCases(const std::string& xtabla);

ReportOutcome r_dnt(core::Context& ctx, const FilterView& view, const std::string& xtabla);

}  // namespace reports
