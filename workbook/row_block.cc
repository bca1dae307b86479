/*
 * Collects rows of typed cells in one flat list, with endRow() marking where each row stops. A
 * value call checks that a cell may go at the current column, stores it and moves one column on.
 * The first failure is kept and later values are ignored, so a caller can chain calls and look at
 * the outcome afterwards. clear() empties the block for reuse.
 */
#include "workbook/row_block.h"

#include <algorithm>
#include <cmath>

#include "workbook/cellref.h"
#include "workbook/error.h"
#include "workbook/xml_text.h"

namespace workbook {

void RowBlock::clear() {
  cells_.clear();
  rowEnds_.clear();
  strings_.clear();
  own_.clear();
  ownSpans_.clear();
  widths_.clear();
  dateColumns_.clear();
  dated_.clear();
  column_ = 1;
  // Columns count from 1, so 0 means that no cell has been added; add() relies on this for the
  // first minimum.
  firstColumn_ = lastColumn_ = 0;
  failure_.reset();
}

void RowBlock::add(const Cell& cell) {
  cells_.push_back(cell);
  if (!firstColumn_ || cell.column < firstColumn_) firstColumn_ = cell.column;
  lastColumn_ = std::max(lastColumn_, cell.column);
  ++column_;
}

void RowBlock::fail(Failure::Kind kind, std::string message) {
  // Records the position as it stands at the first failure; later ones must not overwrite it.
  if (!failure_) failure_ = Failure{kind, cells_.size(), rows(), column_, std::move(message)};
}

// A cell may go at the current column: false (the block failed) when it may not.
bool RowBlock::begin(std::uint32_t length) {
  if (failure_) return false;
  if (length > 32767) {
    fail(Failure::Kind::LongText);
    return false;
  }
  // The limit is tested only when a cell is placed, so blank() may step past the last column
  // without failing.
  if (column_ > kMaxColumns) {
    fail(Failure::Kind::PastLastColumn);
    return false;
  }
  return true;
}

void RowBlock::widen(std::uint32_t width) {
  // Indexed by column number, so column 3 needs four slots and slot 0 goes unused.
  if (widths_.size() <= column_) widths_.resize(column_ + 1);
  widths_[column_] = std::max(widths_[column_], width);
}

RowBlock& RowBlock::text(std::string_view t, StyleId style) {
  // The limit counts UTF-16 units, which a text of fewer bytes never passes.
  if (!begin(t.size() > 32767 ? static_cast<std::uint32_t>(xml::utf16Length(t)) : 0)) return *this;
  const bool valid = xml::isValidUtf8(t);
  if (!valid) scratch_ = xml::validUtf8(t);
  const std::uint32_t index = strings_.add(valid ? t : std::string_view(scratch_));
  widen(static_cast<std::uint32_t>(std::min<std::size_t>(t.size(), 255)));
  add(Cell{column_, style, Type::Shared, 0, index});
  return *this;
}

RowBlock& RowBlock::inlineText(std::string_view t, StyleId style) {
  if (!begin(t.size() > 32767 ? static_cast<std::uint32_t>(xml::utf16Length(t)) : 0)) return *this;
  const auto index = static_cast<std::uint32_t>(ownSpans_.size());
  const std::string repaired = xml::isValidUtf8(t) ? std::string() : xml::validUtf8(t);
  const std::string_view kept = repaired.empty() ? t : std::string_view(repaired);
  // Offsets stay valid when own_ grows and moves, which pointers would not. "ab" then "cde" gives
  // the spans 0,2 and 2,3.
  ownSpans_.push_back(Span{static_cast<std::uint32_t>(own_.size()), static_cast<std::uint32_t>(kept.size())});
  own_.append(kept);
  widen(static_cast<std::uint32_t>(std::min<std::size_t>(t.size(), 255)));
  add(Cell{column_, style, Type::Inline, 0, index});
  return *this;
}

RowBlock& RowBlock::number(double v, StyleId style) {
  if (failure_) return *this;
  // Tested before begin(), so an infinite value past the last column is reported as NotANumber.
  if (!std::isfinite(v)) {
    fail(Failure::Kind::NotANumber);
    return *this;
  }
  if (!begin(0)) return *this;
  add(Cell{column_, style, Type::Number, v, 0});
  return *this;
}

RowBlock& RowBlock::date(const Date& d, StyleId style) {
  if (failure_) return *this;
  double v;
  try {
    v = serial(d);
  } catch (const Error& e) {
    // The exception becomes a recorded failure, so a bad date behaves like other bad values in a
    // chain.
    fail(Failure::Kind::BadDate, e.what());
    return *this;
  }
  if (!begin(0)) return *this;
  if (style == 0) {
    if (dated_.size() <= column_) dated_.resize(column_ + 1);
    // The flag per column keeps dateColumns_ free of duplicates, however many unstyled dates a
    // column gets.
    if (!dated_[column_]) {
      dated_[column_] = 1;
      dateColumns_.push_back(column_);
    }
  }
  widen(10);
  add(Cell{column_, style, Type::Date, v, 0});
  return *this;
}

RowBlock& RowBlock::blank(std::uint32_t columns) {
  column_ += columns;
  return *this;
}

void RowBlock::endRow() {
  // Holds the cell count so far, so an empty row repeats the previous end: rows of 2, 0 and 3
  // cells give 2, 2, 5.
  rowEnds_.push_back(static_cast<std::uint32_t>(cells_.size()));
  column_ = 1;
}

}  // namespace workbook
