// What the set-query reports (stays by service, the non-communicable-disease case
// list) read: a copy of the filtered records.
#pragma once

#include "core/context.h"
#include "dbf/table.h"
#include "reports/source.h"
#include "reports/temp_file.h"

namespace reports {

// Every column of the records the source's filter admits, in a fresh file of the
// temporary folder that goes with the copy, however the run ends.
struct FilteredCopy {
    TempFile file;
    dbf::Table table;
};
FilteredCopy copyFiltered(const core::Context& ctx, ReportSource& src);

}  // namespace reports
