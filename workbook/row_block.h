// Rows of a large sheet made away from its row writer: a block is filled on any thread
// (several blocks at once, each on one), then given to the writer in row order, which
// writes and deflates its XML on the writer's threads. The file is the one the row
// writer makes of the same cells one by one; only the work moves off its thread.
//
//   workbook::RowBlock block;                        // on a pass's thread
//   block.text(code).inlineText(name).number(age).date(day);
//   block.endRow();
//   ...
//   writer.put(std::move(block));                    // in row order
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/distinct_texts.h"
#include "workbook/format.h"
#include "workbook/value.h"

namespace workbook {

class RowBlock {
 public:
  // As RowWriter's: text shared, text kept in its cell, a number, a date (style 0: the
  // workbook's date format), columns left empty.
  RowBlock& text(std::string_view text, StyleId style = 0);
  RowBlock& inlineText(std::string_view text, StyleId style = 0);
  RowBlock& number(double value, StyleId style = 0);
  RowBlock& date(const Date& date, StyleId style = 0);
  RowBlock& blank(std::uint32_t columns = 1);
  void endRow();

  std::uint32_t rows() const { return static_cast<std::uint32_t>(rowEnds_.size()); }
  bool empty() const { return rowEnds_.empty(); }
  void clear();

  enum class Type : std::uint8_t { Shared, Inline, Number, Date };
  struct Cell {
    std::uint32_t column;
    StyleId style;
    Type type;
    double number;       // Number, Date (its serial)
    std::uint32_t text;  // Shared: the block's string; Inline: its own text
  };
  // What a cell's value was refused for, found where the cell was added; the writer
  // throws it at its row, so that the first one in row order is the one thrown.
  struct Failure {
    enum class Kind { LongText, NotANumber, BadDate, PastLastColumn } kind;
    std::size_t cell;    // cells before it in the block
    std::uint32_t row;   // in the block
    std::uint32_t column;
    std::string message;  // BadDate: the whole message
  };

  const std::vector<Cell>& cells() const { return cells_; }
  // Where each row's cells end.
  const std::vector<std::uint32_t>& rowEnds() const { return rowEnds_; }
  // The block's distinct shared texts, in the order its cells first used them.
  const DistinctTexts& strings() const { return strings_; }
  std::string_view ownText(std::uint32_t i) const { return std::string_view(own_).substr(ownSpans_[i].at, ownSpans_[i].length); }
  // Longest text per column, as auto-fit counts it.
  const std::vector<std::uint32_t>& widths() const { return widths_; }
  // The columns with a date cell of the default format, in the order they first got one.
  const std::vector<std::uint32_t>& dateColumns() const { return dateColumns_; }
  const std::optional<Failure>& failure() const { return failure_; }
  // The columns its cells take (0, 0 without cells).
  std::uint32_t firstColumn() const { return firstColumn_; }
  std::uint32_t lastColumn() const { return lastColumn_; }

 private:
  struct Span {
    std::uint32_t at, length;
  };
  bool begin(std::uint32_t length);
  void fail(Failure::Kind kind, std::string message = {});
  void widen(std::uint32_t width);
  void add(const Cell& cell);

  std::vector<Cell> cells_;
  std::vector<std::uint32_t> rowEnds_;
  DistinctTexts strings_;
  std::string own_;
  std::vector<Span> ownSpans_;
  std::vector<std::uint32_t> widths_;
  std::vector<std::uint32_t> dateColumns_;
  std::vector<char> dated_;
  std::uint32_t column_ = 1;
  std::uint32_t firstColumn_ = 0, lastColumn_ = 0;
  std::optional<Failure> failure_;
  std::string scratch_;
};

}  // namespace workbook
