// What a caller may change in the look of cells: number format, font, fill,
// alignment and borders. Every field is optional: an unset field keeps what
// the cell (or the template) already has, as Excel does for a range.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "workbook/value.h"

namespace workbook {

enum class HAlign { General, Left, Center, Right, Fill, Justify, CenterContinuous };
enum class VAlign { Top, Center, Bottom, Justify };

enum class LineStyle { None, Thin, Medium, Thick, Dotted, Dashed, Double, Hair, MediumDashed };

struct Line {
  LineStyle style = LineStyle::Thin;
  std::optional<Color> color;  // unset: automatic colour
};

struct FontChange {
  std::optional<std::string> name;
  std::optional<double> size;
  std::optional<bool> bold;
  std::optional<bool> italic;
  std::optional<bool> underline;
  std::optional<Color> color;
};

struct Format {
  std::optional<std::string> numberFormat;  // Excel code, e.g. "#,##0" or "dd/mm/yyyy"
  FontChange font;
  std::optional<Color> fill;  // solid fill
  std::optional<HAlign> horizontal;
  std::optional<VAlign> vertical;
  std::optional<bool> wrapText;
  std::optional<Line> left, right, top, bottom;
};

// Borders of a range as Excel's Borders collection sets them: the four
// outer edges and the lines between the cells inside.
struct RangeBorders {
  std::optional<Line> left, right, top, bottom;
  std::optional<Line> insideVertical, insideHorizontal;
};

// Index of a cell format of the workbook (0 is the default format).
using StyleId = std::uint32_t;

// Number formats the reports use.
inline constexpr const char* kCountFormat = "_ * #,##0_ ;_ * -#,##0_ ;_ * -??_ ;_ @_ ";
inline constexpr const char* kDateFormat = "dd/mm/yyyy";
inline constexpr const char* kDateTimeFormat = "dd/mm/yyyy hh:mm:ss";

}  // namespace workbook
