// The report source (`AbrirBD`): one record table, `egresos` or `emergencias`, read
// through a handle of its own (tables other windows hold stay open and untouched),
// with its relations to the establishment master, the professionals and the
// ethnicities, and the record filter of the report criteria as they stood when it
// was opened.
//
//     reports::ReportSource src = reports::AbrirBD(ctx, "egresos");
//     const int sexo = src.column("sexo");            // columns resolved once
//     src.forEach([&](const dbf::RowView& r) {        // only the rows that pass
//         const dbf::Record* estab = src.kabmesta(r);  // nullptr without a master row
//         ... r.raw(sexo) ...
//     });
//
// The test and the related rows also take a stored row's bytes, and are safe to call
// from several threads at once, so a pass may run over the engine's parallel scan of
// `src.table()`: `if (!src.passes(row.data())) return; ... src.kabmesta(row.data())`.
// `each` is that pass: each range of rows into its own accumulator, in row order.
//
//     std::vector<Counts> parts = src.each<Counts>([&](Counts& c, const dbf::RowView& r) {...});
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/context.h"
#include "dbf/scan.h"
#include "dbf/table.h"
#include "reports/record_filter.h"
#include "reports/relations.h"

namespace reports {

class ReportSource {
public:
    // Opens the record table and reads the three related tables; throws dbf::Error for a
    // table that is missing or unreadable (the caller's error handler decides).
    ReportSource(const core::TableSet& tables, const std::string& table);

    dbf::Table& table() { return table_; }
    const dbf::Schema& schema() const { return *table_.schema(); }
    // A column of the record table by name; throws NoSuchField naming the table.
    int column(std::string_view name) const;
    const Relations& relations() const { return *relations_; }

    // The filter in force: nullopt for every row (`AbrirBD_materno`).
    const std::optional<RecordFilter>& filter() const { return filter_; }
    // Replaces the filter (a report that selects by its own terms for a while), or
    // removes it with nullopt.
    void setFilter(std::optional<RecordFilter> f);
    bool passes(const dbf::RowView& row) const { return passes(row.data()); }
    bool passes(const char* row) const { return !rows_ || rows_->test(row); }

    // Every live row that passes, in stored order; `scan` stops when fn returns false.
    void forEach(const std::function<void(const dbf::RowView&)>& fn);
    void scan(const std::function<bool(const dbf::RowView&)>& fn);

    // Every live row that passes, read by the engine's parallel scan: fn(acc, row) for
    // each range of rows into its own accumulator, the accumulators in row order. fn runs
    // on several threads at once and may write only its accumulator.
    template <class Acc, class Fn>
    std::vector<Acc> each(Fn&& fn) {
        return eachRow<Acc>([&](Acc& acc, const dbf::RowView& r) {
            if (passes(r.data())) fn(acc, r);
        });
    }
    // The same over every live row, passing or not.
    template <class Acc, class Fn>
    std::vector<Acc> eachRow(Fn&& fn) {
        const dbf::Scan scan(table_);
        const std::shared_ptr<const dbf::Schema>& schema = scan.schemaPtr();
        return scan.each<Acc>([&](Acc& acc, const dbf::Row& r) { fn(acc, dbf::RowView(schema, r.data(), r.recno())); });
    }

    // The related rows of a record: the first row with its key, nullptr when none.
    const dbf::Record* kabmesta(const char* row) const { return related(relations_->kabmesta, renipress_, row); }
    const dbf::Record* medicos(const char* row) const { return related(relations_->medicos, codpsal_, row); }
    const dbf::Record* etnias(const char* row) const { return related(relations_->etnias, etnia_, row); }
    const dbf::Record* kabmesta(const dbf::RowView& row) const { return kabmesta(row.data()); }
    const dbf::Record* medicos(const dbf::RowView& row) const { return medicos(row.data()); }
    const dbf::Record* etnias(const dbf::RowView& row) const { return etnias(row.data()); }

private:
    dbf::Table table_;
    std::unique_ptr<Relations> relations_;   // the filter points into it: it must not move
    std::optional<RecordFilter> filter_;
    std::optional<RowFilter> rows_;
    // The keys of the relations; absent when the table lacks the column.
    std::optional<StoredText> renipress_, codpsal_, etnia_;

    const dbf::Record* related(const RelatedTable& t, const std::optional<StoredText>& key, const char* row) const;
};

// `AbrirBD`: the source filtered by `FilterCad` of the criteria as they stand.
ReportSource AbrirBD(const core::Context& ctx, const std::string& table);
// `AbrirBD_materno`: the same source with every record.
ReportSource AbrirBD_materno(const core::Context& ctx, const std::string& table);

}  // namespace reports
