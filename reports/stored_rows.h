// Result rows kept as a table stores them and written into a sheet that way (texts
// with their blanks, numbers as numbers, text always text, never a formula), then
// sorted ascending on column A with no header row: the reports that nest or group
// their rows by the code in column A.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dbf/table.h"
#include "reports/skeleton.h"
#include "workbook/sheet.h"

namespace reports {

// Appends the rows to the run's work table, then puts them in the result as the table
// stores them (texts full width, numbers, dates): the result table of a report is its
// work table.
// `rows` makes the records from the open work table (its blankRecord()).
void storeResult(ReportRun& run, const std::function<std::vector<dbf::Record>(const dbf::Table& work)>& rows);

// From `firstRow` down, one sheet row per result row; entry i of the column list goes
// to sheet column i. The sorted range runs from A of the first row to column `sortTo`
// of the row after the last written one; none when `sortTo` is 0. Throws workbook::Error for a field the result
// lacks.
void writeStoredRows(workbook::Sheet& sheet, std::uint32_t firstRow, const ResultRows& rows,
                     const std::vector<SheetColumn>& columns, std::uint32_t sortTo, const std::string& program);

// The width a count takes under the count-column number format: its digits, their
// thousands separators, its sign and the format's padding.
double countWidth(double count);

// Every entry's width on its whole column (0 hides it), and the count-column number
// format on the columns whose field begins with `countPrefix`. A count column shown is
// widened to its largest figure of `rows`, never narrower than its entry's width, so
// that no figure shows as "###".
void formatColumns(workbook::Sheet& sheet, const std::vector<SheetColumn>& columns, const std::string& countPrefix,
                   const ResultRows& rows);

}  // namespace reports
