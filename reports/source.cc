#include "reports/source.h"

#include "dbf/error.h"

namespace reports {

ReportSource::ReportSource(const core::TableSet& tables, const std::string& table)
    : table_(tables.openOwn(table)), relations_(std::make_unique<Relations>(Relations::load(tables))) {
    auto key = [&](const char* name) -> std::optional<StoredText> {
        if (table_.fieldIndex(name) < 0) return std::nullopt;
        return StoredText::of(schema(), name);
    };
    renipress_ = key("renipress");
    codpsal_ = key("codpsal");
    etnia_ = key("etnia");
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

const dbf::Record* ReportSource::related(const RelatedTable& t, const std::optional<StoredText>& key,
                                         const char* row) const {
    if (!key) return nullptr;
    int i = t.findRaw(key->get(row), schema().codePage());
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
