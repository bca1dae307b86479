/*
 * Opens one record table with the tables its rows refer to, and reads it through an optional
 * filter. The constructor chooses between the attention relations and the ordinary ones, notes
 * which key columns exist and builds the field map. setFilter compiles a RecordFilter against that
 * map, and forEach and scan test rows with the compiled form. The lookups go from a key's stored
 * bytes to a related row, or to nullptr.
 */
#include "reports/source.h"

#include "dbf/error.h"

namespace reports {

ReportSource::ReportSource(const core::TableSet& tables, const std::string& table) : table_(tables.openOwn(table)) {
    // A column the table lacks leaves its key empty, and related() then answers nullptr instead of
    // failing.
    auto key = [&](const char* name) -> std::optional<StoredText> {
        if (table_.fieldIndex(name) < 0) return std::nullopt;
        return StoredText::of(schema(), name);
    };
    renipress_ = key("renipress");
    if (isAttentionTable(table)) {
        relations_ = std::make_unique<Relations>(Relations::loadMaster(tables));
        qor_ = std::make_unique<QorTables>(QorTables::load(tables));
        fields_ = attentionFields(*relations_, *qor_);
        cod_estab_ = key("cod_estab");
        cod_servsa_ = key("cod_servsa");
        cod_etni_ = key("cod_etni");
        plaza_ = key("plaza");
    } else {
        relations_ = std::make_unique<Relations>(Relations::load(tables));
        fields_ = FilterFields::records(*relations_);
        codpsal_ = key("codpsal");
        etnia_ = key("etnia");
    }
}

int ReportSource::column(std::string_view name) const {
    int i = table_.fieldIndex(name);
    if (i < 0) throw dbf::Error(dbf::ErrorCode::NoSuchField, table_.path(), "No existe el campo " + std::string(name));
    return i;
}

void ReportSource::setFilter(std::optional<RecordFilter> f) {
    // Compiled before anything is assigned: if a term is refused, the previous filter and its
    // compiled form both stay in force.
    std::optional<RowFilter> rows;
    if (f) rows.emplace(*f, schema(), fields_);
    rows_ = std::move(rows);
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
    // A row that fails the filter answers true, so the scan goes on; only fn can stop it.
    table_.scan([&](const dbf::RowView& r) { return !passes(r) || fn(r); });
}

const dbf::Record* ReportSource::related(const RelatedTable& t, const std::optional<StoredText>& key,
                                         const char* row) const {
    if (!key) return nullptr;
    int i = t.findRaw(key->get(row), schema().codePage());
    return i < 0 ? nullptr : &t.row(static_cast<size_t>(i));
}

const dbf::Record* ReportSource::mstrpers(const char* row) const {
    if (!qor_ || !plaza_) return nullptr;
    // A post is a number: its digits without the blanks that align them.
    std::string_view post(row + plaza_->offset, static_cast<size_t>(plaza_->length));
    while (!post.empty() && post.front() == ' ') post.remove_prefix(1);
    return qor_->mstrpers.get(post);
}

ReportSource AbrirBD(const core::Context& ctx, const std::string& table) {
    ReportSource src(ctx.tables, table);
    src.setFilter(FilterCad(ctx.session));
    return src;
}

ReportSource AbrirBD_materno(const core::Context& ctx, const std::string& table) {
    return ReportSource(ctx.tables, table);
}

void CerrarBD(core::TableSet& tables) {
    for (const char* alias : {"medicos", "etnias", "kabmesta", "ladata"}) tables.closeAlias(alias);
}

}  // namespace reports
