/*
 * Copies the records that pass the source's filter into a temporary table and returns it open for
 * reading, together with its file. Rows go over as raw bytes when the new table has the same
 * layout; otherwise, and whenever there is a memo column, copyTo does the work.
 */
#include "reports/set_query.h"

#include <algorithm>
#include <optional>

#include "dbf/scan.h"

namespace reports {

FilteredCopy copyFiltered(const core::Context& ctx, ReportSource& src) {
    TempFile file(ctx);
    dbf::Table& t = src.table();
    std::vector<dbf::Field> fields = t.fields();
    const bool memo = std::any_of(fields.begin(), fields.end(), [](const dbf::Field& f) { return f.type == dbf::FieldType::Memo; });
    for (dbf::Field& f : fields) f.offset = 0;
    std::optional<dbf::Table> out;
    if (!memo) out = dbf::Table::create(file.path(), fields, t.format(), t.codePage(), dbf::Access::Exclusive);
    auto sameLayout = [&] {
        if (out->recordLength() != t.recordLength()) return false;
        for (size_t i = 0; i < fields.size(); ++i)
            if (out->fields()[i].offset != t.fields()[i].offset) return false;
        return true;
    };
    if (!out || !sameLayout()) {
        // Closed first: the table was created with exclusive access, and copyTo writes to the same
        // path.
        out.reset();
        t.copyTo(file.path(), t.format(), {}, [&](const dbf::RowView& r) { return src.passes(r); });
    } else {
        // The copy has the table's layout, so the rows that pass go over as stored.
        out->rebuild(fields, [&](dbf::RowSink& sink) {
            dbf::Scan(t).putRows(sink, [&](const char* row) { return src.passes(row); });
        });
        out.reset();
    }
    dbf::Table copy = dbf::Table::open(file.path(), dbf::Access::ReadOnly);
    // Members are destroyed in reverse order, so the table closes before its file goes.
    return {std::move(file), std::move(copy)};
}

}  // namespace reports
