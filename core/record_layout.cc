/*
 * Holds the column lists of the record tables and answers questions about them by name or as dbf
 * fields. Each layout is built on first use, checks its own key and month column, and is then
 * shared by reference for the rest of the run. Column order is part of the data: names and fields
 * return it unchanged, and indexOf gives positions in it.
 */
#include "core/record_layout.h"

#include <stdexcept>

namespace core {
namespace {

using K = ColumnKind;

// These four helpers keep the lists below short. Dates get a nominal width of 8, which field does
// not pass on.
Column text(const char* n, int w) { return {n, K::Text, w, 0}; }
Column number(const char* n, int w) { return {n, K::Number, w, 0}; }
Column date(const char* n) { return {n, K::Date, 8, 0}; }
Column dateTime(const char* n) { return {n, K::DateTime, 8, 0}; }

std::vector<Column> egresosColumns() {
    return {text("renipress", 10), text("e_ubig", 6),    text("e_cdpto", 2),   text("e_cprov", 2),
            text("e_cdist", 2),    text("cod_disa", 2),  text("cod_red", 2),   text("cod_mred", 2),
            text("numhc", 15),     text("nomb", 50),     text("apell", 50),    text("doc_iden", 11),
            text("etnia", 2),      text("sexo", 1),      number("edad", 3),    text("tipoedad", 1),
            text("ubigeo", 6),     text("cdpto", 2),     text("cprov", 2),     text("cdist", 2),
            date("fecing"),        date("fecegr"),       number("totalest", 4), text("ups", 6),
            text("condicion", 1),  text("financia", 2),  text("coddiag1", 5),  text("coddiag2", 5),
            text("coddiag3", 5),   text("coddiag4", 5),  text("cemorb1", 5),   text("cemorb2", 5),
            text("codcpt1", 5),    text("codcpt2", 5),   text("codcpt3", 5),   text("codcpt4", 5),
            text("estadio", 3),    text("valor_t", 3),   text("valor_n", 3),   text("valor_m", 3),
            text("tratamien", 3),  text("prof_parto", 1), date("fecparto"),    number("rnvivo", 1),
            number("rnmuerto", 1), text("codpsal", 11),  dateTime("fechareg"), number("estado", 1)};
}

}  // namespace

// Looking up the key and month names is a check: a name missing from the columns throws
// std::out_of_range while the layout is being built, not later in some user of it. The members are
// already initialized by then, so column can search them.
RecordLayout::RecordLayout(std::string table, std::vector<Column> columns, std::vector<std::string> key,
                           std::string monthColumn)
    : table_(std::move(table)), columns_(std::move(columns)), key_(std::move(key)), month_(std::move(monthColumn)) {
    for (const std::string& k : key_) column(k);
    column(month_);
}

std::vector<std::string> RecordLayout::names() const {
    std::vector<std::string> out;
    out.reserve(columns_.size());
    for (const Column& c : columns_) out.push_back(c.name);
    return out;
}

// A linear search that gives the first match; the position is also the column's place in names and
// fields.
int RecordLayout::indexOf(std::string_view name) const {
    for (size_t i = 0; i < columns_.size(); ++i)
        if (dbf::sameName(columns_[i].name, name)) return static_cast<int>(i);
    return -1;
}

// The reference points into this layout's own vector, so it must not outlive the layout. Callers
// unsure of a name can ask has or indexOf first, which do not throw.
const Column& RecordLayout::column(std::string_view name) const {
    int i = indexOf(name);
    if (i < 0) throw std::out_of_range("La tabla " + table_ + " no tiene la columna " + std::string(name));
    return columns_[static_cast<size_t>(i)];
}

// Width reaches the field only for texts and numbers, and decimals only for numbers; the date
// kinds need just the name.
dbf::Field RecordLayout::field(const Column& c) {
    switch (c.kind) {
    case K::Text: return dbf::Field::character(c.name, c.width);
    case K::Number: return dbf::Field::numeric(c.name, c.width, c.decimals);
    case K::Date: return dbf::Field::date(c.name);
    case K::DateTime: return dbf::Field::dateTime(c.name);
    }
    // Reached only by a kind outside the four enumerators, and then gives a default field.
    return {};
}

std::vector<dbf::Field> RecordLayout::fields() const {
    std::vector<dbf::Field> out;
    out.reserve(columns_.size());
    for (const Column& c : columns_) out.push_back(field(c));
    return out;
}

namespace layouts {

// The static local is built once, on the first call, even with several threads calling; the
// reference stays good until the program ends.
const RecordLayout& egresos() {
    static const RecordLayout l("egresos", egresosColumns(), {"renipress", "numhc", "fecing"}, "fecegr");
    return l;
}

// Derived from the current column list, so a change to egresosColumns changes this layout as well.
// Table name, key and month column are the same as in egresos.
const RecordLayout& egresosOlder() {
    static const RecordLayout l = [] {
        std::vector<Column> cols = egresosColumns();
        for (size_t i = 0; i < cols.size(); ++i)
            if (cols[i].name == "prof_parto") {
                // insert places the new column before the given position, hence the + 1:
                // prof_parto is at index 41, so pf_codpsal lands at 42 and fecparto moves to 43.
                cols.insert(cols.begin() + static_cast<long>(i) + 1, text("pf_codpsal", 11));
                break;
            }
        return RecordLayout("egresos", std::move(cols), {"renipress", "numhc", "fecing"}, "fecegr");
    }();
    return l;
}

// The key includes horate, so two rows with the same renipress, numhc and fecate stay distinct
// when their times differ. The month comes from fecegr, not from fecate, although fecate is in the
// key.
const RecordLayout& emergencias() {
    static const RecordLayout l(
        "emergencias",
        {text("renipress", 10),  text("e_ubig", 6),     text("cod_disa", 2),   text("cod_red", 2),
         text("cod_mred", 2),    date("fecate"),        text("horate", 5),     text("numhc", 15),
         text("doc_iden", 11),   text("etnia", 2),      text("financia", 2),   text("sexo", 1),
         number("edad", 3),      text("tipoedad", 1),   text("nomb", 50),      text("apell", 50),
         text("direcc", 100),    text("ubig_resha", 6), text("ubig_proce", 6), text("acompana", 50),
         text("adoc_iden", 11),  text("motaten", 2),    text("sitocurren", 6), text("ups", 6),
         text("coddiag1", 5),    text("tipdiag1", 1),   text("coddiag2", 5),   text("tipdiag2", 1),
         text("coddiag3", 5),    text("tipdiag3", 1),   text("coddiag4", 5),   text("tipdiag4", 1),
         text("codcpt1", 5),     text("codcpt2", 5),    text("codcpt3", 5),    text("codcpt4", 5),
         text("condicion", 1),   date("fecegr"),        text("horegr", 5),     text("destino", 2),
         text("des_eess", 10),   text("des_ups", 6),    text("codpsal", 11),   number("observ", 1),
         date("ofecing"),        text("ohoring", 5),    date("ofecegr"),       text("ohoregr", 5),
         number("totalest", 4),  text("ocama", 10),     text("ocodpsal", 11),  text("ocoddiag1", 5),
         text("ocoddiag2", 5),   dateTime("fechareg"),  number("estado", 1),   text("prioridad", 1),
         text("form_ing", 1)},
        {"renipress", "numhc", "fecate", "horate"}, "fecegr");
    return l;
}

// egresosOlder is left out because it bears the same table name as egresos: asking for "egresos"
// gives the current layout. Letter case is ignored, and the pointer refers to a shared static that
// the caller must not delete.
const RecordLayout* find(std::string_view table) {
    for (const RecordLayout* l : {&egresos(), &emergencias()})
        if (dbf::sameName(l->table(), table)) return l;
    return nullptr;
}

}  // namespace layouts
}  // namespace core
