/*
 * Answers two questions about a stored row from its raw bytes: whether a date column falls in a
 * given month, and which code a text column holds. Both objects look up their column once when
 * built, throwing if it is missing, and are then called for row after row of tables with that same
 * schema.
 */
#include "exchange/row_tests.h"

#include <cstdio>

#include "core/dates.h"
#include "dbf/error.h"

namespace exchange {
namespace {

int columnOf(const dbf::Schema& schema, const std::string& column) {
    int i = schema.index(column);
    if (i < 0) throw dbf::Error(dbf::ErrorCode::NoSuchField, "", "No existe el campo " + column);
    return i;
}

// Gives -1 when a character is not a digit, which no month or day can equal.
int digits(const char* p, int n) {
    int v = 0;
    for (int i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9') return -1;
        v = v * 10 + (p[i] - '0');
    }
    return v;
}

}  // namespace

MonthTest::MonthTest(std::shared_ptr<const dbf::Schema> schema, const std::string& column, int year,
                     const std::string& month)
    : schema_(std::move(schema)), field_(columnOf(*schema_, column)), year_(year) {
    const dbf::Field& f = schema_->fields()[field_];
    offset_ = static_cast<size_t>(f.offset);
    type_ = f.type;
    nullable_ = f.nullable;
    // A month that is not two digits becomes -1, and the test then accepts no row.
    month_ = month.size() == 2 ? digits(month.data(), 2) : -1;
    char b[16];
    std::snprintf(b, sizeof b, "%04d%02d", year, month_);
    yyyymm_ = b;
}

bool MonthTest::operator()(const char* row) const {
    if (month_ < 1 || month_ > 12) return false;
    if (type_ == dbf::FieldType::Date && !nullable_) {
        const char* p = row + offset_;
        // Compares year and month as text: for March 2024 the bytes 20240315 begin with 202403.
        // The day is still checked, so 20240399 is in no month.
        if (yyyymm_.compare(0, 6, p, 6) != 0) return false;
        return dbf::Date{year_, month_, digits(p + 6, 2)}.valid();
    }
    dbf::Value v = dbf::RowView(schema_, row, 0).value(field_);
    dbf::Date d;
    if (v.isDate()) d = v.date();
    else if (v.isDateTime()) d = v.dateTime().date;
    else if (v.isText()) d = core::parseDateTime(v.text()).value_or(dbf::DateTime{}).date;
    // Reached with an empty date when the value is null or its text cannot be parsed.
    return !d.empty() && d.year == year_ && d.month == month_;
}

CodeColumn::CodeColumn(const dbf::Schema& schema, const std::string& column) {
    const dbf::Field& f = schema.fields()[columnOf(schema, column)];
    if (f.type != dbf::FieldType::Character)
        throw dbf::Error(dbf::ErrorCode::BadValue, "", "El campo " + column + " no es de texto");
    offset_ = static_cast<size_t>(f.offset);
    length_ = static_cast<size_t>(f.length);
}

// The view points into the caller's row and is valid only as long as that buffer is.
std::string_view CodeColumn::operator()(const char* row) const {
    std::string_view v(row + offset_, length_);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\0')) v.remove_suffix(1);
    return v;
}

}  // namespace exchange
