// The outpatient attention report `r_gene11`: the attended persons and the attentions
// of the QOR attention table `qor` in the report period and scope, each split by sex,
// by age band (report "A"), by service ("B") or by financier ("C"), one sheet per unit
// of every pass of the per-level engine, in a new workbook without a template.
//
// The records are read once: every attention that counts is added to its
// establishment's row of its band, service or financier, and each pass sums the
// establishments its scope admits into its units' rows.
#pragma once

#include <string>

#include "core/context.h"
#include "reports/criteria.h"
#include "reports/skeleton.h"

namespace reports {

// `r_gene11(creporte)`: the kind "A", "B" or "C" (exactly); any other counts nothing
// and makes no workbook. A criterion the attention table has no field for stops the run
// with a message naming it, before anything is counted. Failures of the tables are
// thrown for the caller's error handler; the work tables are erased however the run ends.
ReportOutcome r_gene11(core::Context& ctx, const FilterView& view, const std::string& creporte);

}  // namespace reports
