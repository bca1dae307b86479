// Formula text as the program writes it: a light check that Excel can parse
// it, and the shift of relative references when a formula moves.
#pragma once

#include <string>
#include <string_view>

namespace workbook {

// The formula without a leading "=", checked for balanced quotes and
// parentheses. Throws Error naming `cell`.
std::string checkedFormula(std::string_view formula, const std::string& cell);

// Moves every relative reference by the given rows and columns, as a copied
// formula does; a reference pushed off the sheet becomes #REF!.
std::string shiftFormula(std::string_view formula, long rows, long columns);

}  // namespace workbook
