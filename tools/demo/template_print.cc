#include "tools/demo/template_print.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace demo {
namespace {

// A line of wrapped 11-point bold text, in points: what LibreOffice needs with the
// fonts it falls back on, a little more than the 15 of a row of one line.
constexpr double kLine = 17;
constexpr double kOneLine = 15;
// Bold letters take about a tenth more than the digits that a column's width counts,
// and a cell keeps a little margin on each side.
constexpr double kBold = 1.05;
constexpr double kMargin = 0.5;

// Characters of UTF-8 text (accented letters count once).
double characters(std::string_view text) {
    double n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n * kBold;
}

int lines(std::string_view text, double width) {
    const double room = std::max(1.0, width - kMargin);
    int count = 1;
    double used = 0;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(' ', at);
        if (end == std::string_view::npos) end = text.size();
        double word = characters(text.substr(at, end - at));
        const double blank = used > 0 ? characters(" ") : 0;
        if (used > 0 && used + blank + word > room) {
            ++count;
            used = 0;
        } else {
            used += blank;
        }
        // A word wider than the cell goes on over as many lines as it fills.
        while (word > room) {
            ++count;
            word -= room;
        }
        used += word;
        at = end + 1;
    }
    return count;
}

}  // namespace

void printLandscape(workbook::Sheet& s, std::uint32_t first, std::uint32_t last, std::uint32_t pagesWide) {
    s.setPrintLayout({true, pagesWide, first, last});
}

double headingRowHeight(const std::vector<HeadingCell>& cells) {
    int most = 1;
    for (const HeadingCell& c : cells) most = std::max(most, lines(c.text, c.width));
    return most == 1 ? kOneLine : most * kLine;
}

void fitHeadingRow(workbook::Sheet& s, std::uint32_t row, const std::vector<HeadingCell>& cells) {
    const double height = headingRowHeight(cells);
    if (height > kOneLine) s.setRowHeight(row, height);
}

}  // namespace demo
