// One worksheet of a workbook: cells set by address, formats, widths,
// merges and sorts on the cells held in memory, and a row-by-row writer for
// sheets too large to hold.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/format.h"
#include "workbook/value.h"

namespace workbook {

class RowBlock;
class RowWriter;

struct SortKey {
  std::uint32_t column = 1;  // sheet column number (1 = A)
  bool ascending = true;
};

// How a sheet prints.
struct PrintLayout {
  bool landscape = false;
  // Scaled to this many pages wide and as many tall as the rows take; 0: not scaled.
  std::uint32_t pagesWide = 0;
  // Rows printed at the top of every page (`Print_Titles`); 0: none.
  std::uint32_t titleRow1 = 0, titleRow2 = 0;
};

class Sheet {
 public:
  struct Impl;
  explicit Sheet(std::unique_ptr<Impl> impl);
  ~Sheet();
  Sheet(const Sheet&) = delete;
  Sheet& operator=(const Sheet&) = delete;

  const std::string& name() const;
  // Throws Error for a name Excel refuses or one another sheet has.
  void rename(const std::string& name);

  // Cell values. A cell keeps the format it had (a template's included);
  // a date gets a date format when its cell has none. Text is always text:
  // a value beginning with "=" is not a formula. Addresses are "B7" or
  // (row, column) counted from 1. Throws Error beyond the sheet's limits.
  void setText(std::string_view cell, std::string_view text);
  void setText(std::uint32_t row, std::uint32_t column, std::string_view text);
  void setNumber(std::string_view cell, double value);
  void setNumber(std::uint32_t row, std::uint32_t column, double value);
  void setDate(std::string_view cell, const Date& date);
  void setDate(std::uint32_t row, std::uint32_t column, const Date& date);
  void setDateTime(std::uint32_t row, std::uint32_t column, const DateTime& value);
  void setBool(std::uint32_t row, std::uint32_t column, bool value);
  void setValue(std::uint32_t row, std::uint32_t column, const Value& value);
  void setValue(std::string_view cell, const Value& value);
  // A formula, with or without its leading "=" ("SUM(C12:C20)").
  void setFormula(std::string_view cell, std::string_view formula);
  void setFormula(std::uint32_t row, std::uint32_t column, std::string_view formula);
  void clear(std::string_view range);

  // What a cell holds (a formula cell reads as empty; see formula()).
  Value value(std::string_view cell) const;
  Value value(std::uint32_t row, std::uint32_t column) const;
  std::optional<std::string> formula(std::string_view cell) const;

  // Width in characters; 0 hides the column.
  void setColumnWidth(std::uint32_t column, double width);
  void setColumnWidth(std::string_view columns, double width);  // "B" or "C:F"
  void setRowHeight(std::uint32_t row, double points);
  // Orientation, scaling and repeated rows of the printed sheet (a template's own
  // are replaced). Throws Error for rows outside the sheet or in the wrong order.
  void setPrintLayout(const PrintLayout& layout);
  // Widths fitted to the longest value of each column, computed on save.
  void autoFitColumns();

  // Applies `f` to every cell of the range ("A1:G8"; whole columns "E:G"
  // also set the column's own format).
  void format(std::string_view range, const Format& f);
  void setBorders(std::string_view range, const RangeBorders& b);
  // Merges the range, keeping the top-left value. Throws Error when it
  // overlaps a merged range.
  void merge(std::string_view range);

  // Sorts the rows of `range` by the keys (first key first), as Excel does:
  // numbers before text (case ignored) before logicals, empty cells last,
  // equal rows keep their order. Values, formats and formulas move together.
  void sort(std::string_view range, const std::vector<SortKey>& keys, bool hasHeader = false);

  // Writes rows in order from `firstRow` (0: the row after the last cell in
  // memory) straight to disk. Cells in memory must stay above that row.
  RowWriter& rows(std::uint32_t firstRow = 0);

  Impl& impl() { return *impl_; }
  const Impl& impl() const { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

// Row-by-row writing of a large sheet: memory holds one row, the text goes
// to the shared strings and the rows to a temporary file.
class RowWriter {
 public:
  struct State;
  explicit RowWriter(Sheet::Impl& sheet, std::uint32_t firstRow);
  ~RowWriter();
  RowWriter(const RowWriter&) = delete;
  RowWriter& operator=(const RowWriter&) = delete;

  RowWriter& text(std::string_view text, StyleId style = 0);
  // Text kept in its own cell rather than in the shared strings: for values that
  // each row has for itself (names, record numbers), which would only make the
  // shared table grow.
  RowWriter& inlineText(std::string_view text, StyleId style = 0);
  RowWriter& number(double value, StyleId style = 0);
  RowWriter& boolean(bool value, StyleId style = 0);
  // style 0 takes the workbook's date format.
  RowWriter& date(const Date& date, StyleId style = 0);
  RowWriter& dateTime(const DateTime& value, StyleId style = 0);
  RowWriter& value(const Value& value, StyleId style = 0);
  RowWriter& blank(std::uint32_t columns = 1);
  void endRow();
  // A block of rows made elsewhere (see row_block.h), written from the next row; at the
  // start of a row only. Throws Error for the first cell, in row order, that the same
  // calls one by one would refuse, and writes none of the block then. The block comes
  // back empty, with the storage of an earlier one, for the next rows.
  void put(RowBlock&& block);
  // Sheet row that the next cell goes to.
  std::uint32_t row() const;

  State& state() { return *state_; }

 private:
  std::unique_ptr<State> state_;
};

}  // namespace workbook
