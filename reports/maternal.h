// The maternal and delivery report: among the discharges whose discharge date
// ("Egreso") or delivery date ("Parto") lies in the report period, the deliveries by
// establishment type and attending professional with their live births and
// stillbirths, per unit of the scope (sheet "Partos") and for the whole scope with the
// obstetric, abortion and newborn indicators (sheet "RESUMEN"), into the workbook of
// "R01_Egr_PartosFto2015". Both programs are unit-row reports of the frame; the
// establishment installation's lists every establishment of the discharge table.
//
// Codes are compared as the record clean-up leaves them (shape of the diagnoses, first
// and second Z diagnoses moved to empty procedure slots), so that a cleaned table
// gives the figures of an uncleaned one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/context.h"
#include "reports/criteria.h"
#include "reports/skeleton.h"
#include "reports/unit_rows.h"

namespace reports {

// The summary `partos`: 41 rows of 8 columns, row and column counted from 1.
inline constexpr int kPartosRows = 41, kPartosColumns = 8;
inline constexpr int partosCell(int row, int column) { return (row - 1) * kPartosColumns + (column - 1); }

// `establishment` false: `r_egr_partos` (scope rows); true: `r_egr_partos_e`.
// `tipofecha` "Parto" bounds the delivery date by the period, any other value (the
// menu's "Egreso") the discharge date.
UnitRowReport maternal(const core::Session& s, const std::string& tipofecha, bool establishment);

ReportOutcome r_egr_partos(core::Context& ctx, const FilterView& view, const std::string& tipofecha);
ReportOutcome r_egr_partos_e(core::Context& ctx, const FilterView& view, const std::string& tipofecha);

}  // namespace reports
