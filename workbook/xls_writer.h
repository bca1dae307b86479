// A plain binary .xls (BIFF8 inside an OLE2 compound file): a first row of
// column names, then the rows. Rows beyond what one sheet holds continue on
// the next sheet, under the same column names.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/distinct_texts.h"
#include "workbook/value.h"

namespace workbook {

class XlsWriter;

// Rows of an .xls made away from its writer: filled on any thread (several at once, each
// on one), then given to the writer in row order. Their records are made here; the
// writer gives them their row numbers and shared strings when it takes them.
class XlsRows {
 public:
  explicit XlsRows(const XlsWriter& writer);
  // As XlsWriter::addRow; a value the writer would refuse is refused when it takes the
  // rows, at the row it is in.
  void addRow(std::span<const Value> row);
  // The same a value at a time: text in UTF-8, a number, any value, an empty cell; then
  // the row's end.
  XlsRows& text(std::string_view utf8);
  XlsRows& number(double value);
  XlsRows& value(const Value& value);
  XlsRows& blank();
  void endRow();
  std::size_t rows() const { return rows_.size(); }
  void clear();

 private:
  friend class XlsWriter;
  template <class Fn>
  XlsRows& cell(Fn&& fn);
  struct Row {
    std::size_t end;             // of its records in `cells_`
    std::uint16_t first, last;   // columns with a value; first > last when none
  };
  const std::vector<std::string>* names_;
  std::string cells_;  // row numbers 0, shared strings the block's own numbers
  std::vector<Row> rows_;
  DistinctTexts texts_;
  std::vector<std::string> encoded_;  // each distinct text as the shared strings hold it
  std::uint32_t refs_ = 0;
  std::size_t column_ = 0;                   // of the row being made
  std::uint16_t first_ = 0xFFFF, last_ = 0;  // its columns with a value
  // The first row refused, with why; `values` for a row of more values than columns.
  struct Failure {
    std::size_t row;
    std::string message;
    std::size_t values = 0;
  };
  std::optional<Failure> failure_;
};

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
  // Rows made away from the writer, after those given so far. Throws Error for the
  // first row refused, and takes none of them then. The rows come back empty, their
  // storage kept for the next ones.
  void put(XlsRows&& rows);
  // Writes the file (temporary name, then renamed over `file`).
  void finish();

  const std::vector<std::string>& columnNames() const;

 private:
  friend class XlsRows;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The whole table in one call.
void writeXls(const std::filesystem::path& file, const std::vector<std::string>& columnNames,
              const std::vector<std::vector<Value>>& rows);

}  // namespace workbook
