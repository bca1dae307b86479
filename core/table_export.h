// A table, or the rows of it that pass a filter, written as a plain .xls workbook whose
// first row holds the column names (rows past one sheet continue on the next).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "dbf/table.h"
#include "workbook/value.h"

namespace core {

// A table value as a cell value: text without its trailing blanks (or as stored, full
// width), numbers, logicals, dates and date-times; an empty date is an empty cell.
workbook::Value cellValue(const dbf::Value& v, bool asStored = false);

// Columns: the given names in that order, or all. Returns the number of rows written.
size_t copyToXls(dbf::Table& table, const std::string& path, const std::vector<std::string>& columns = {},
                 const std::function<bool(const dbf::RowView&)>& filter = {});

// Records given directly, with their column names.
void writeRecordsXls(const std::string& path, const std::vector<std::string>& columns,
                     const std::vector<dbf::Record>& rows);

}  // namespace core
