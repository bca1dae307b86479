// What a pivot table over a data range shows: row and column fields and
// the data fields with their sum or count. Excel and LibreOffice refresh it
// when they open the file.
#pragma once

#include <string>
#include <vector>

namespace workbook {

enum class Aggregate { Sum, Count };

struct PivotDataField {
  std::string field;  // column heading in the source range
  Aggregate aggregate = Aggregate::Sum;
  std::string caption;  // empty: "Suma de X" / "Cuenta de X"
};

struct PivotLayout {
  std::string name = "TablaDinámica1";
  std::string sourceSheet;
  std::string sourceRange;  // headings in its first row, e.g. "A1:BY16300"
  std::string targetSheet;  // another sheet of the workbook
  std::string targetCell = "A3";
  std::vector<std::string> rowFields;
  std::vector<std::string> columnFields;  // at most one
  std::vector<PivotDataField> dataFields;
  // false: the cache is saved without its records (Excel and LibreOffice read
  // them from the source range when they refresh the table on opening), so a
  // source of any size costs no more than its field list.
  bool keepRecords = true;
};

}  // namespace workbook
