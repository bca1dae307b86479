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
//
// The outpatient attention table `qor` opens the same way, related besides to the QOR
// tables (`src.establec(row)`, ...) and filtered on the attention's own fields.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/context.h"
#include "dbf/scan.h"
#include "dbf/table.h"
#include "reports/qor_tables.h"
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
    // Where the filter's terms read this table.
    const FilterFields& fields() const { return fields_; }
    // The QOR tables, for the attention table; nullptr for the others.
    const QorTables* qor() const { return qor_.get(); }

    // The filter in force: nullopt for every row (`AbrirBD_materno`).
    const std::optional<RecordFilter>& filter() const { return filter_; }
    // Replaces the filter (a report that selects by its own terms for a while), or
    // removes it with nullopt. Throws UnsupportedCriterion for a term the table has no
    // field for.
    void setFilter(std::optional<RecordFilter> f);
    // The filter compiled for this table, without setting it.
    RowFilter compile(const RecordFilter& f) const { return RowFilter(f, schema(), fields_); }
    // The filter compiled for this table; nullptr for every row.
    const RowFilter* rowFilter() const { return rows_ ? &*rows_ : nullptr; }
    bool passes(const dbf::RowView& row) const { return passes(row.data()); }
    bool passes(const char* row) const { return !rows_ || rows_->test(row); }
    // The same on a thread that keeps a memo of its rows before.
    bool passes(const char* row, RowFilter::Memo& memo) const { return !rows_ || rows_->test(row, memo); }

    // Every live row that passes, in stored order; `scan` stops when fn returns false.
    void forEach(const std::function<void(const dbf::RowView&)>& fn);
    void scan(const std::function<bool(const dbf::RowView&)>& fn);

    // Every live row that passes, read by the engine's parallel scan: fn(acc, row) for
    // each range of rows into its own accumulator, the accumulators in row order. fn runs
    // on several threads at once and may write only its accumulator.
    template <class Acc, class Fn>
    std::vector<Acc> each(Fn&& fn) {
        struct Range {
            Acc acc{};
            RowFilter::Memo memo;
        };
        std::vector<Range> ranges = eachRow<Range>([&](Range& range, const dbf::RowView& r) {
            if (passes(r.data(), range.memo)) fn(range.acc, r);
        });
        std::vector<Acc> out;
        out.reserve(ranges.size());
        for (Range& range : ranges) out.push_back(std::move(range.acc));
        return out;
    }
    // The same over every live row, passing or not.
    template <class Acc, class Fn>
    std::vector<Acc> eachRow(Fn&& fn) {
        return eachRow<Acc>(dbf::ScanOptions{}, std::forward<Fn>(fn));
    }
    // ... with the scan's threads as the options say (1: one range, in row order).
    template <class Acc, class Fn>
    std::vector<Acc> eachRow(dbf::ScanOptions options, Fn&& fn) {
        const dbf::Scan scan(table_, options);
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
    // An attention's QOR rows, nullptr when none (or for another table).
    const dbf::Record* establec(const char* row) const { return qorRow(&QorTables::establec, cod_estab_, row); }
    const dbf::Record* tablaups(const char* row) const { return qorRow(&QorTables::tablaups, cod_servsa_, row); }
    const dbf::Record* tabetnia(const char* row) const { return qorRow(&QorTables::tabetnia, cod_etni_, row); }
    const dbf::Record* mstrpers(const char* row) const;

private:
    dbf::Table table_;
    // The filter points into these: they must not move.
    std::unique_ptr<Relations> relations_;
    std::unique_ptr<QorTables> qor_;
    FilterFields fields_;
    std::optional<RecordFilter> filter_;
    std::optional<RowFilter> rows_;
    // The keys of the relations; absent when the table lacks the column.
    std::optional<StoredText> renipress_, codpsal_, etnia_;
    std::optional<StoredText> cod_estab_, cod_servsa_, cod_etni_, plaza_;

    const dbf::Record* related(const RelatedTable& t, const std::optional<StoredText>& key, const char* row) const;
    const dbf::Record* qorRow(RelatedTable QorTables::*t, const std::optional<StoredText>& key, const char* row) const {
        return qor_ ? related((*qor_).*t, key, row) : nullptr;
    }
};

// `AbrirBD`: the source filtered by `FilterCad` of the criteria as they stand. Throws
// UnsupportedCriterion for a criterion the table has no field for.
ReportSource AbrirBD(const core::Context& ctx, const std::string& table);
// `AbrirBD_materno`: the same source with every record.
ReportSource AbrirBD_materno(const core::Context& ctx, const std::string& table);
// `AbrirBD_sf`: the same as `AbrirBD_materno`.
inline ReportSource AbrirBD_sf(const core::Context& ctx, const std::string& table) { return AbrirBD_materno(ctx, table); }
// `CerrarBD`: closes the slots of `medicos`, `etnias`, `kabmesta` and `ladata`, in this order.
void CerrarBD(core::TableSet& tables);

}  // namespace reports
