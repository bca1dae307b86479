/*
 * Converts between cell addresses as text and 1-based row and column numbers. Column letters work
 * as a base-26 number with digits 1 to 26 and no zero. Malformed text and a well-formed address
 * beyond the sheet throw with different messages. Ranges are built from the cell and column
 * functions and leave parseRange with their corners in order, which Range::contains and
 * Range::intersects count on.
 */
#include "workbook/cellref.h"

#include <algorithm>

#include "workbook/error.h"

namespace workbook {
namespace {

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

[[noreturn]] void badReference(std::string_view text) {
  throw Error("La referencia de celda \"" + std::string(text) + "\" no es válida");
}

[[noreturn]] void outOfSheet(std::string_view what) {
  throw Error("La celda " + std::string(what) +
              " está fuera de los límites de la hoja (1.048.576 filas y 16.384 columnas, "
              "de A a XFD)");
}

}  // namespace

std::string columnLetters(std::uint32_t column) {
  if (column < 1 || column > kMaxColumns) {
    throw Error("La columna " + std::to_string(column) +
                " está fuera de los límites de la hoja (1 a 16.384)");
  }
  std::string out;
  while (column > 0) {
    // There is no zero digit, so 1..26 is shifted to 0..25 before each division: 28 becomes 27,
    // giving B with 1 left over, which becomes 0 and gives A, hence "AB".
    --column;
    out.insert(out.begin(), static_cast<char>('A' + column % 26));
    column /= 26;
  }
  return out;
}

std::uint32_t columnNumber(std::string_view letters) {
  std::string_view s = letters;
  if (!s.empty() && s.front() == '$') s.remove_prefix(1);
  // Three letters reach at most 18278 ("ZZZ"), so n cannot overflow before the limit is checked
  // after the loop.
  if (s.empty() || s.size() > 3) badReference(letters);
  std::uint32_t n = 0;
  for (char c : s) {
    if (!isLetter(c)) badReference(letters);
    n = n * 26 + static_cast<std::uint32_t>((c | 0x20) - 'a' + 1);
  }
  if (n > kMaxColumns) outOfSheet(letters);
  return n;
}

void checkCell(std::uint32_t row, std::uint32_t column) {
  if (row < 1 || row > kMaxRows || column < 1 || column > kMaxColumns) {
    outOfSheet("de la fila " + std::to_string(row) + ", columna " + std::to_string(column));
  }
}

CellRef parseCell(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && text[i] == '$') ++i;
  std::size_t letters = i;
  while (i < text.size() && isLetter(text[i])) ++i;
  if (i == letters || i - letters > 3) badReference(text);
  std::uint32_t col = 0;
  for (std::size_t k = letters; k < i; ++k) col = col * 26 + static_cast<std::uint32_t>((text[k] | 0x20) - 'a' + 1);
  if (i < text.size() && text[i] == '$') ++i;
  std::size_t digits = i;
  std::uint64_t row = 0;
  while (i < text.size() && isDigit(text[i]) && i - digits < 9) row = row * 10 + static_cast<std::uint64_t>(text[i++] - '0');
  // The loop stops after nine digits, so a tenth is left over and counts as malformed, while "A0"
  // gets as far as the limit check and is reported as outside the sheet.
  if (i == digits || i != text.size()) badReference(text);
  if (row < 1 || row > kMaxRows || col > kMaxColumns) outOfSheet(text);
  return CellRef{static_cast<std::uint32_t>(row), col};
}

std::string cellName(std::uint32_t row, std::uint32_t column) {
  checkCell(row, column);
  return columnLetters(column) + std::to_string(row);
}

Range parseRange(std::string_view text) {
  auto colon = text.find(':');
  std::string_view a = text.substr(0, colon);
  // Without a colon both corners are the same text, so "B7" gives a one-cell range.
  std::string_view b = colon == std::string_view::npos ? a : text.substr(colon + 1);
  Range r;
  bool aColumn = !a.empty() && std::all_of(a.begin(), a.end(), [](char c) { return isLetter(c) || c == '$'; });
  bool bColumn = !b.empty() && std::all_of(b.begin(), b.end(), [](char c) { return isLetter(c) || c == '$'; });
  if (aColumn && bColumn && colon != std::string_view::npos) {
    r.column1 = columnNumber(a);
    r.column2 = columnNumber(b);
    r.row1 = 1;
    r.row2 = kMaxRows;
  } else {
    CellRef p = parseCell(a), q = parseCell(b);
    r.row1 = p.row;
    r.column1 = p.column;
    r.row2 = q.row;
    r.column2 = q.column;
  }
  // Rows and columns are swapped separately, so "A9:C1" becomes A1:C9.
  if (r.row1 > r.row2) std::swap(r.row1, r.row2);
  if (r.column1 > r.column2) std::swap(r.column1, r.column2);
  return r;
}

std::string rangeName(const Range& r) {
  // Full height is what marks whole columns, so "A1:C1048576" is also named "A:C".
  if (r.row1 == 1 && r.row2 == kMaxRows) return columnLetters(r.column1) + ":" + columnLetters(r.column2);
  std::string a = cellName(r.row1, r.column1);
  if (r.row1 == r.row2 && r.column1 == r.column2) return a;
  return a + ":" + cellName(r.row2, r.column2);
}

}  // namespace workbook
