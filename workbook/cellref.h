// Excel cell addresses: column letters, "B7" references and ranges, checked
// against the limits of a worksheet.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace workbook {

inline constexpr std::uint32_t kMaxRows = 1048576;
inline constexpr std::uint32_t kMaxColumns = 16384;

// 1 -> "A", 26 -> "Z", 27 -> "AA", 16384 -> "XFD". Throws Error outside 1..16384.
std::string columnLetters(std::uint32_t column);
// "A" -> 1, "aa" -> 27; a leading "$" is accepted. Throws Error on bad letters.
std::uint32_t columnNumber(std::string_view letters);

struct CellRef {
  std::uint32_t row = 0;     // 1-based
  std::uint32_t column = 0;  // 1-based
};

// "B7", "$B$7", "b7". Throws Error for a malformed reference or one beyond
// the sheet's limits.
CellRef parseCell(std::string_view text);
// Throws Error when row or column lies outside the sheet.
void checkCell(std::uint32_t row, std::uint32_t column);
std::string cellName(std::uint32_t row, std::uint32_t column);

struct Range {
  std::uint32_t row1 = 0, column1 = 0, row2 = 0, column2 = 0;
  bool contains(std::uint32_t row, std::uint32_t column) const {
    return row >= row1 && row <= row2 && column >= column1 && column <= column2;
  }
  bool intersects(const Range& o) const {
    return row1 <= o.row2 && o.row1 <= row2 && column1 <= o.column2 && o.column1 <= column2;
  }
};

// "A1", "A1:C9" (corners in any order) or whole columns "E:G".
Range parseRange(std::string_view text);
std::string rangeName(const Range& r);

}  // namespace workbook
