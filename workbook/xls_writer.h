// A plain binary .xls (BIFF8 inside an OLE2 compound file): a first row of
// column names, then the rows. Rows beyond what one sheet holds continue on
// the next sheet, under the same column names.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "workbook/value.h"

namespace workbook {

class XlsWriter {
 public:
  static constexpr std::uint32_t kRowsPerSheet = 65536;
  static constexpr std::uint32_t kMaxColumns = 256;

  // Nothing is written under `file` before finish(). Throws Error for more
  // than 256 columns.
  XlsWriter(const std::filesystem::path& file, std::vector<std::string> columnNames);
  ~XlsWriter();  // without finish() the target is left as it was
  XlsWriter(const XlsWriter&) = delete;
  XlsWriter& operator=(const XlsWriter&) = delete;

  // Text in UTF-8; empty values leave the cell empty. Throws Error for a row
  // longer than the column names or a value Excel cannot hold.
  void addRow(std::span<const Value> row);
  // Writes the file (temporary name, then renamed over `file`).
  void finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The whole table in one call.
void writeXls(const std::filesystem::path& file, const std::vector<std::string>& columnNames,
              const std::vector<std::vector<Value>>& rows);

}  // namespace workbook
