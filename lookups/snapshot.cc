/*
 * Copies the live rows of a table into one contiguous byte string and reads columns back out of it
 * by offset. Taking the copy fills the schema, the column spans and the row length together, and
 * the reads rely on these agreeing with the bytes. Comparisons can stay on stored bytes, with
 * encode bringing a search text into the same code page, while text and decode serve display.
 */
#include "lookups/snapshot.h"

#include "core/dates.h"
#include "dbf/error.h"

namespace lookups {

Snapshot Snapshot::of(dbf::Table& table, std::string name) {
    Snapshot s;
    s.name_ = std::move(name);
    s.schema_ = table.schema();
    s.rowLength_ = static_cast<size_t>(table.recordLength());
    const auto& fields = table.fields();
    for (const dbf::Field& f : fields) s.spans_.push_back({static_cast<size_t>(f.offset), static_cast<size_t>(f.length)});
    // Without columns there is no raw(0) to find a row by, so the snapshot stays empty.
    if (fields.empty()) return s;
    s.bytes_.reserve(table.recordCount() * s.rowLength_);
    table.forEach([&](const dbf::RowView& r) {
        // The row starts where its first column does, less that column's offset.
        const char* row = r.raw(0).data() - fields[0].offset;
        s.bytes_.append(row, s.rowLength_);
    });
    return s;
}

Snapshot Snapshot::of(core::TableSet& tables, const std::string& name, bool ownHandle) {
    if (!ownHandle)
        if (core::TableSet::Slot* slot = tables.find(name)) return of(slot->table, name);
    // The snapshot keeps its own bytes and a shared schema, so it does not need this handle after
    // returning.
    dbf::Table t = dbf::Table::open(tables.pathOf(name), dbf::Access::ReadOnly);
    return of(t, name);
}

int Snapshot::column(std::string_view name) const { return schema_ ? schema_->index(name) : -1; }

int Snapshot::require(std::string_view name) const {
    int c = column(name);
    if (c < 0)
        throw dbf::Error(dbf::ErrorCode::NoSuchField, name_,
                         "La tabla " + name_ + " no tiene el campo " + std::string(name));
    return c;
}

std::string_view Snapshot::joined(size_t row, const std::vector<int>& cols, std::string& scratch) const {
    // One column comes back as a view into bytes_ and leaves scratch alone. Several are a view
    // into scratch, valid until its next use: "01" and "02" give "0102".
    if (cols.size() == 1) return raw(row, cols[0]);
    scratch.clear();
    for (int c : cols) scratch += raw(row, c);
    return scratch;
}

dbf::Value Snapshot::value(size_t row, int col) const {
    // Catalogues carry no memo columns; the copy keeps no memo file behind it.
    if (schema_->fields()[col].type == dbf::FieldType::Memo) return dbf::Value(std::string());
    dbf::RowView v(schema_, bytes_.data() + row * rowLength_, row);
    return v.value(col);
}

std::string Snapshot::text(size_t row, int col) const {
    const dbf::Field& f = schema_->fields()[col];
    // Taken from the raw bytes so that trailing blanks survive.
    if (f.type == dbf::FieldType::Character) return decode(raw(row, col));
    dbf::Value v = value(row, col);
    if (v.isNumber()) return core::formatNumber(v.number(), f.decimals);
    if (v.isDate()) return core::formatDate(v.date());
    if (v.isLogical()) return v.logical() ? "T" : "F";
    return v.text();
}

std::optional<std::string> Snapshot::encode(std::string_view utf8) const {
    // A default-constructed snapshot has no schema, hence the fallback.
    return dbf::encode(schema_ ? schema_->codePage() : dbf::CodePage::Windows1252, utf8);
}

std::string Snapshot::decode(std::string_view bytes) const {
    return dbf::decode(schema_ ? schema_->codePage() : dbf::CodePage::Windows1252, bytes);
}

}  // namespace lookups
