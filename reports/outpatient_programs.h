// The outpatient-care report programs, which no menu starts: each runs as a program of
// its own inside a root folder, under the report criteria saved there, from the
// command vak_outpatient. A program is one line of the table.
#pragma once

#include <string_view>
#include <vector>

#include "core/context.h"
#include "reports/criteria.h"
#include "reports/skeleton.h"

namespace reports {

struct OutpatientProgram {
    const char* name;          // as the operator types it
    const char* description;   // one line for the command's help
    ReportOutcome (*run)(core::Context& ctx, const FilterView& view);
};

const std::vector<OutpatientProgram>& outpatientPrograms();
// The program of a name (exact); nullptr when there is none.
const OutpatientProgram* findOutpatientProgram(std::string_view name);

}  // namespace reports
