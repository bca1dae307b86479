#include "reports/set_query.h"

namespace reports {

FilteredCopy copyFiltered(const core::Context& ctx, ReportSource& src) {
    TempFile file(ctx);
    src.table().copyTo(file.path(), src.table().format(), {}, [&](const dbf::RowView& r) { return src.passes(r); });
    dbf::Table copy = dbf::Table::open(file.path(), dbf::Access::ReadOnly);
    return {std::move(file), std::move(copy)};
}

}  // namespace reports
