/*
 * Holds one table row in memory as a list of values parallel to the layout's columns, and converts
 * each value to its column's kind on the way in. Rows from a table enter through `readRow` or
 * `fromRow` and go back through `writeRow` or `toRow`, matched by column name, so a column the
 * other side lacks is passed over. `BufferNames` adds a second way in: a form variable's name is
 * traced back to its column, and the typed text is parsed for that column's kind before it is
 * stored.
 */
#include "registration/record.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <stdexcept>

#include "core/dates.h"
#include "core/text.h"

namespace registration {
namespace {

using core::ColumnKind;

dbf::Value emptyOf(ColumnKind k) {
    switch (k) {
    case ColumnKind::Text: return dbf::Value(std::string());
    case ColumnKind::Number: return dbf::Value(0.0);
    case ColumnKind::Date: return dbf::Value(dbf::Date{});
    case ColumnKind::DateTime: return dbf::Value(dbf::DateTime{});
    }
    return {};
}

// A value that is not text becomes an empty string in a text column; a number is not turned into
// digits. A date column keeps only the date part of a date-time.
dbf::Value asKind(ColumnKind k, const dbf::Value& v) {
    switch (k) {
    case ColumnKind::Text: return dbf::Value(v.isText() ? v.text() : std::string());
    case ColumnKind::Number: return dbf::Value(v.number());
    case ColumnKind::Date: return dbf::Value(v.isDateTime() ? v.dateTime().date : v.date());
    case ColumnKind::DateTime: return dbf::Value(v.dateTime());
    }
    return {};
}

// The cast to unsigned char is needed because `std::tolower` is undefined for negative values,
// which accented letters can give.
std::string lowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

// Only the layout's address is kept, so the layout must outlive the record.
Record::Record(const core::RecordLayout& layout) : layout_(&layout) { clear(); }

// Rebuilds the values in column order; every index from `at` relies on that match.
void Record::clear() {
    values_.clear();
    values_.reserve(layout_->size());
    for (const core::Column& c : layout_->columns()) values_.push_back(emptyOf(c.kind));
}

size_t Record::at(std::string_view column) const {
    int i = layout_->indexOf(column);
    if (i < 0) throw std::out_of_range("El registro de " + layout_->table() + " no tiene la columna " + std::string(column));
    return static_cast<size_t>(i);
}

const dbf::Value& Record::value(std::string_view column) const { return values_[at(column)]; }

void Record::set(std::string_view column, const dbf::Value& v) {
    size_t i = at(column);
    values_[i] = asKind(layout_->columns()[i].kind, v);
}

// Columns that the row lacks or `skip` names keep their present value, so a read can be laid over
// a filled record.
void Record::readRow(const dbf::Record& row, const std::vector<std::string>& skip) {
    const auto& cols = layout_->columns();
    for (size_t i = 0; i < cols.size(); ++i) {
        if (!row.has(cols[i].name)) continue;
        if (std::any_of(skip.begin(), skip.end(), [&](const std::string& s) { return dbf::sameName(s, cols[i].name); }))
            continue;
        values_[i] = asKind(cols[i].kind, row[cols[i].name]);
    }
}

Record Record::fromRow(const core::RecordLayout& layout, const dbf::Record& row) {
    Record r(layout);
    r.readRow(row);
    return r;
}

// An empty list means every column. A listed name that the row has but the layout lacks throws
// through `at`.
void Record::writeRow(dbf::Record& row, const std::vector<std::string>& columns) const {
    const auto& cols = layout_->columns();
    if (columns.empty()) {
        for (size_t i = 0; i < cols.size(); ++i)
            if (row.has(cols[i].name)) row[cols[i].name] = values_[i];
        return;
    }
    for (const std::string& c : columns)
        if (row.has(c)) row[c] = values_[at(c)];
}

dbf::Record Record::toRow(const dbf::Table& table, const std::vector<std::string>& columns) const {
    dbf::Record row = table.blankRecord();
    writeRow(row, columns);
    return row;
}

// Exceptions are tried first and compared with the lowercased column, so their keys must be
// lowercase. An empty result means the column has no variable.
std::string BufferNames::variableOf(const core::RecordLayout& layout, std::string_view column) const {
    const std::string c = lowerAscii(column);
    for (const auto& [col, variable] : exceptions)
        if (col == c) return variable;
    int i = layout.indexOf(c);
    if (i < 0) return "";
    switch (layout.columns()[static_cast<size_t>(i)].kind) {
    case ColumnKind::Text: return text + c;
    case ColumnKind::Number: return number + c;
    case ColumnKind::Date: return date + c;
    case ColumnKind::DateTime: return "";
    }
    return "";
}

// Runs the naming rule forward for each column until one matches, ignoring case. The empty name is
// refused first, since it would match a column without a variable.
std::string BufferNames::columnOf(const core::RecordLayout& layout, std::string_view variable) const {
    const std::string v = lowerAscii(variable);
    if (v.empty()) return "";
    for (const core::Column& c : layout.columns())
        if (lowerAscii(variableOf(layout, c.name)) == v) return c.name;
    return "";
}

// False means nothing was stored: unknown variable, unreadable text or a date-time column. A blank
// number is stored as 0.
bool BufferNames::set(Record& buffer, std::string_view variable, const std::string& text) const {
    const std::string column = columnOf(buffer.layout(), variable);
    if (column.empty()) return false;
    switch (buffer.layout().column(column).kind) {
    case ColumnKind::Text: buffer.set(column, dbf::Value(text)); return true;
    case ColumnKind::Number: {
        std::optional<double> n = core::isBlank(text) ? std::optional<double>(0.0) : core::parseNumber(core::trim(text));
        if (n) buffer.set(column, dbf::Value(*n));
        return n.has_value();
    }
    case ColumnKind::Date: {
        std::optional<dbf::Date> d = core::parseDate(text);
        if (d) buffer.set(column, dbf::Value(*d));
        return d.has_value();
    }
    case ColumnKind::DateTime: return false;
    }
    return false;
}

// With these names `tipoedad` gives `ctedad`, where the prefix rule would give `ctipoedad` for a
// text column; `fechareg` cannot be set by variable.
const BufferNames& dischargeNames() {
    static const BufferNames n{"c", "n", "d",
                               {{"renipress", "cRenipress"},
                                {"tipoedad", "ctedad"},
                                {"fecparto", "dfecpar"},
                                {"estado", "n_estado"},
                                {"fechareg", ""}}};
    return n;
}

// `n_estado` also appears in the discharge names, so a variable's name alone does not tell which
// buffer it belongs to.
const BufferNames& emergencyNames() {
    static const BufferNames n{"ec", "en", "ed",
                               {{"tipoedad", "ectedad"},
                                {"ubig_proce", "ecubig_proc"},
                                {"sitocurren", "ecsitocurr"},
                                {"ocoddiag1", "ecocoddia1"},
                                {"ocoddiag2", "ecocoddia2"},
                                {"prioridad", "eprioridad"},
                                {"form_ing", "eform_ing"},
                                {"estado", "n_estado"},
                                {"fechareg", ""}}};
    return n;
}

}  // namespace registration
