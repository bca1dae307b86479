// What the report workbooks write of the criteria: the criteria caption of the header
// and the column letters by which the reports address whole columns.
#pragma once

#include <string>

#include "core/session.h"
#include "reports/criteria.h"

namespace reports {

// `f_DescCriterio`: each population criterion that filters, from the captions the
// report-filter window shows, joined by "; " (scope and period are not in it).
std::string f_DescCriterio(const core::ReportSettings& vm, const FilterView& view);

// `f_celdaC`: the column's letters, "A" for 1, "AA" for 27, "GZ" for 208 and on to the
// sheet's last column; throws workbook::Error outside the sheet.
std::string f_celdaC(int column);

}  // namespace reports
