// Column definitions of a table, as stored in the header's field list.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dbf {

enum class FieldType : char {
    Character = 'C',
    Numeric = 'N',
    Float = 'F',
    Date = 'D',
    Logical = 'L',
    Integer = 'I',     // extended layout: 4-byte signed integer
    DateTime = 'T',    // extended layout: Julian day + milliseconds
    Currency = 'Y',    // extended layout: 8-byte integer scaled by 10,000
    Double = 'B',      // extended layout: 8-byte IEEE double
    Memo = 'M',
};

struct Field {
    std::string name;   // as given; compared without regard to letter case
    FieldType type = FieldType::Character;
    int length = 0;
    int decimals = 0;
    bool nullable = false;   // extended layout only
    int offset = 0;          // set by the engine: byte offset inside the record (the delete flag is byte 0)

    static Field character(std::string n, int len) { return {std::move(n), FieldType::Character, len, 0}; }
    static Field numeric(std::string n, int len, int dec = 0) { return {std::move(n), FieldType::Numeric, len, dec}; }
    static Field floating(std::string n, int len, int dec = 0) { return {std::move(n), FieldType::Float, len, dec}; }
    static Field date(std::string n) { return {std::move(n), FieldType::Date, 8, 0}; }
    static Field logical(std::string n) { return {std::move(n), FieldType::Logical, 1, 0}; }
    static Field integer(std::string n) { return {std::move(n), FieldType::Integer, 4, 0}; }
    static Field dateTime(std::string n) { return {std::move(n), FieldType::DateTime, 8, 0}; }
    static Field currency(std::string n) { return {std::move(n), FieldType::Currency, 8, 4}; }
    static Field doubleField(std::string n, int dec = 0) { return {std::move(n), FieldType::Double, 8, dec}; }
    static Field memo(std::string n) { return {std::move(n), FieldType::Memo, 4, 0}; }

    Field& allowNull(bool yes = true) { nullable = yes; return *this; }
    bool sameDefinition(const Field& o) const;   // type, width, decimals and null flag
};

// Case-insensitive column name comparison (dBase stores names in capitals).
bool sameName(std::string_view a, std::string_view b);

}  // namespace dbf
