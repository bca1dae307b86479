// A table, or the rows of it that pass a filter, written as a plain .xls workbook whose
// first row holds the column names (rows past one sheet continue on the next).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "dbf/table.h"
#include "workbook/value.h"
#include "workbook/xls_writer.h"

namespace core {

// A table value as a cell value: text without its trailing blanks (or as stored, full
// width), numbers, logicals, dates and date-times; an empty date is an empty cell.
workbook::Value cellValue(const dbf::Value& v, bool asStored = false);

// Columns: the given names in that order, or all. Returns the number of rows written.
// The rows are read on the engine's parallel scan: `filter` runs on its threads.
size_t copyToXls(dbf::Table& table, const std::string& path, const std::vector<std::string>& columns = {},
                 const std::function<bool(const dbf::RowView&)>& filter = {});

// The rows of a table as an .xls holds them, the values as cellValue gives them (text
// columns straight from their stored bytes); safe on several threads at once.
class XlsRowsOf {
public:
    // Columns by name, or all; throws for a column the schema lacks.
    XlsRowsOf(const dbf::Schema& schema, const std::vector<std::string>& columns = {});
    const std::vector<std::string>& names() const { return names_; }
    // The row's values as a row of `out`; `scratch` holds a text decoded meanwhile.
    void add(const dbf::RowView& row, workbook::XlsRows& out, std::string& scratch) const;

private:
    std::vector<int> columns_;
    std::vector<std::string> names_;
    std::vector<char> plainText_;
    dbf::CodePage codePage_;
};

// Records given directly, with their column names.
void writeRecordsXls(const std::string& path, const std::vector<std::string>& columns,
                     const std::vector<dbf::Record>& rows);

}  // namespace core
