#include "reports/source.h"

#include "dbf/error.h"

namespace reports {

ReportSource::ReportSource(const core::TableSet& tables, const std::string& table)
    : table_(tables.openOwn(table)), relations_(std::make_unique<Relations>(Relations::load(tables))) {
    renipress_ = table_.fieldIndex("renipress");
    codpsal_ = table_.fieldIndex("codpsal");
    etnia_ = table_.fieldIndex("etnia");
}

int ReportSource::column(std::string_view name) const {
    int i = table_.fieldIndex(name);
    if (i < 0) throw dbf::Error(dbf::ErrorCode::NoSuchField, table_.path(), "No existe el campo " + std::string(name));
    return i;
}

void ReportSource::setFilter(std::optional<RecordFilter> f) {
    rows_.reset();
    if (f) rows_.emplace(*f, schema(), *relations_);
    filter_ = std::move(f);
}

void ReportSource::forEach(const std::function<void(const dbf::RowView&)>& fn) {
    if (!rows_) return table_.forEach(fn);
    const RowFilter& test = *rows_;
    table_.forEach([&](const dbf::RowView& r) {
        if (test(r)) fn(r);
    });
}

void ReportSource::scan(const std::function<bool(const dbf::RowView&)>& fn) {
    table_.scan([&](const dbf::RowView& r) { return !passes(r) || fn(r); });
}

const dbf::Record* ReportSource::related(const RelatedTable& t, int column, const dbf::RowView& row) const {
    if (column < 0) return nullptr;
    int i = t.findRaw(row.raw(column), schema().codePage());
    return i < 0 ? nullptr : &t.row(static_cast<size_t>(i));
}

ReportSource AbrirBD(const core::Context& ctx, const std::string& table) {
    ReportSource src(ctx.tables, table);
    src.setFilter(FilterCad(ctx.session));
    return src;
}

ReportSource AbrirBD_materno(const core::Context& ctx, const std::string& table) {
    return ReportSource(ctx.tables, table);
}

}  // namespace reports
