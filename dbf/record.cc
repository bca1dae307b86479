/*
 * Finds columns by name, decodes stored rows and builds new ones. Schema holds the name map and
 * null-bit numbers; RowView reads straight from the row's bytes, and its record() copies
 * everything into a Record that can outlive them. Converting single values is left to the detail
 * functions, which get the schema and the column's number.
 */
#include "dbf/record.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "dbf/detail.h"
#include "dbf/error.h"

namespace dbf {
namespace {

std::string upper(std::string_view s) {
    std::string u(s);
    // toupper() needs a non-negative value here, and bytes above 0x7F may be negative as char.
    for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

}  // namespace

Schema::Schema(std::vector<Field> fields, CodePage cp, int nullFlagsOffset, std::string source)
    : fields_(std::move(fields)), cp_(cp), nullFlagsOffset_(nullFlagsOffset), source_(std::move(source)) {
    int bit = 0;
    for (size_t i = 0; i < fields_.size(); ++i) {
        // When two names are equal apart from case, emplace() keeps the first column.
        byName_.emplace(upper(fields_[i].name), static_cast<int>(i));
        // Bits count nullable columns only: nullable, plain, nullable gives 0, -1, 1. Without a
        // flags area all are -1.
        nullBits_.push_back(fields_[i].nullable && nullFlagsOffset_ >= 0 ? bit++ : -1);
    }
}

int Schema::index(std::string_view name) const {
    auto it = byName_.find(upper(name));
    return it == byName_.end() ? -1 : it->second;
}

Record::Record(std::shared_ptr<const Schema> schema) : schema_(std::move(schema)) {
    values_.reserve(schema_->size());
    for (const Field& f : schema_->fields()) values_.push_back(detail::emptyValue(f));
}

Value& Record::operator[](std::string_view name) {
    // A default-made Record has no schema, so any name is reported as missing.
    int i = schema_ ? schema_->index(name) : -1;
    if (i < 0) throw Error(ErrorCode::NoSuchField, "", "No existe el campo " + std::string(name));
    return values_[i];
}

const Value& Record::operator[](std::string_view name) const {
    return const_cast<Record&>(*this)[name];
}

std::string_view RowView::raw(int field) const {
    const Field& f = schema_->fields()[field];
    return {bytes_ + f.offset, static_cast<size_t>(f.length)};
}

Value RowView::value(int field) const { return detail::decodeField(*schema_, field, bytes_, schema_->memo(), recno_); }

Value RowView::value(std::string_view name) const {
    int i = schema_->index(name);
    if (i < 0) throw Error(ErrorCode::NoSuchField, "", "No existe el campo " + std::string(name));
    return value(i);
}

std::string RowView::text(int field) const { return decode(schema_->codePage(), raw(field)); }

double RowView::number(int field) const { return value(field).number(); }

Date RowView::date(int field) const { return value(field).date(); }

std::string blankRow(const Schema& schema) {
    size_t length = 1;
    for (const Field& f : schema.fields()) length = std::max(length, static_cast<size_t>(f.offset + f.length));
    std::string row(length, ' ');
    if (schema.nullFlagsOffset() >= 0) {
        size_t nullable = 0;
        for (const Field& f : schema.fields()) nullable += f.nullable ? 1 : 0;
        // One bit per nullable column, rounded up to bytes: 9 columns take 2. The row ends with
        // these bytes, so no column may reach past them.
        row.resize(static_cast<size_t>(schema.nullFlagsOffset()) + (nullable + 7) / 8);
        // The blank used as filler, 0x20, would read as a set bit.
        std::memset(row.data() + schema.nullFlagsOffset(), 0, row.size() - schema.nullFlagsOffset());
    }
    for (size_t i = 0; i < schema.size(); ++i)
        detail::encodeField(schema, static_cast<int>(i), detail::emptyValue(schema.fields()[i]), row.data(), nullptr, "");
    return row;
}

void encodeValue(const Schema& schema, char* row, int field, const Value& v, const std::string& path) {
    detail::encodeField(schema, field, v, row, nullptr, path);
}

Record RowView::record() const {
    // Shares ownership of the schema. The view itself has just a pointer to the caller's
    // shared_ptr, which must outlive it.
    Record r(*owner_);
    for (size_t i = 0; i < schema_->size(); ++i) r[i] = value(static_cast<int>(i));
    r.deleted = deleted();
    r.recno = recno_;
    return r;
}

}  // namespace dbf
