// Tests that whole-table passes of the exchange make on stored rows: the month of a
// row's discharge date and the code a row holds, on the bytes where they can be.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "dbf/record.h"

namespace exchange {

// Whether a row's date column falls in a year and month; a row without a date falls
// in no month. Date-time and text columns are read as their value.
class MonthTest {
public:
    MonthTest(std::shared_ptr<const dbf::Schema> schema, const std::string& column, int year, const std::string& month);
    bool operator()(const char* row) const;

private:
    std::shared_ptr<const dbf::Schema> schema_;
    int field_;
    size_t offset_;
    dbf::FieldType type_;
    bool nullable_;
    std::string yyyymm_;
    int year_, month_;
};

// The code a row holds in a text column, trailing blanks aside, as stored bytes (codes
// are plain digits, the same in every code page).
class CodeColumn {
public:
    CodeColumn(const dbf::Schema& schema, const std::string& column);
    std::string_view operator()(const char* row) const;

private:
    size_t offset_, length_;
};

}  // namespace exchange
