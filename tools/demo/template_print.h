// How the demo's templates print: landscape pages scaled to their width, the heading
// rows on every page, heading rows tall enough for their wrapped text and title rows
// for their large font.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "workbook/sheet.h"

namespace demo {

// The height of a row of one title in the templates' 14-point bold font.
inline constexpr double kTitleRowHeight = 21;

// Landscape pages, `pagesWide` pages across and as many down as the rows take, with
// rows `first` to `last` at the top of every page.
void printLandscape(workbook::Sheet& s, std::uint32_t first, std::uint32_t last, std::uint32_t pagesWide = 1);

// A heading cell: its text and the width it is shown in (the widths of the columns it
// spans, in characters, as the report leaves them).
struct HeadingCell {
    std::string_view text;
    double width;
};

// The height in points that the tallest of these cells takes, its 11-point bold text
// wrapped at blanks (a word wider than its cell broken inside, as Excel and LibreOffice
// do), and never less than one line.
double headingRowHeight(const std::vector<HeadingCell>& cells);

// Sets the row's height to that of its cells when they need more than one line.
void fitHeadingRow(workbook::Sheet& s, std::uint32_t row, const std::vector<HeadingCell>& cells);

}  // namespace demo
