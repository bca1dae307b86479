// Formula checks and the shift of references when a formula moves.
#include <gtest/gtest.h>

#include "workbook/error.h"
#include "workbook/formula.h"

namespace workbook {
namespace {

// Covers two formula helpers. checkedFormula drops one leading equals sign and throws on empty,
// unbalanced, unterminated or control-character input, ignoring parentheses inside quotes;
// shiftFormula moves relative references by rows and columns.
TEST(Formula, ChecksWhatExcelWouldRefuse) {
  EXPECT_EQ(checkedFormula("=SUM(A1:A3)", "B1"), "SUM(A1:A3)");
  EXPECT_EQ(checkedFormula("IF(A1=\")\",1,2)", "B1"), "IF(A1=\")\",1,2)");
  EXPECT_EQ(checkedFormula("'Hoja (1)'!A1", "B1"), "'Hoja (1)'!A1");
  for (const char* bad : {"", "=", "SUM(A1", "SUM(A1))", "\"abc", "'Hoja!A1", "A1\x01"}) {
    EXPECT_THROW(checkedFormula(bad, "B1"), Error) << bad;
  }
  try {
    checkedFormula("SUM(A1", "C12");
    FAIL();
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("C12"), std::string::npos);
  }
}

TEST(Formula, ShiftsRelativeReferencesOnly) {
  struct Case {
    const char* in;
    long rows, cols;
    const char* out;
  };
  // With 2 rows and 1 column, A1 becomes B3, $A1 becomes $A3 and A$1 becomes B$1. Quoted text,
  // LOG10 and 1E5 resemble references but must stay. Moving A1 up one row leaves the sheet, giving
  // #REF!.
  const Case cases[] = {
      {"SUM(C12:L12)", 3, 0, "SUM(C15:L15)"},
      {"$A$1+A1+$A1+A$1", 2, 1, "$A$1+B3+$A3+B$1"},
      {"\"A1\"&A1", 1, 0, "\"A1\"&A2"},
      {"'Hoja 1'!B2*2", 3, 0, "'Hoja 1'!B5*2"},
      {"LOG10(A1)", 1, 0, "LOG10(A2)"},
      {"A1*1E5", 1, 0, "A2*1E5"},
      {"A2-A1", -1, 0, "A1-#REF!"},
      {"TRUE+Tabla[Col1]", 5, 0, "TRUE+Tabla[Col1]"},
  };
  for (const Case& c : cases) EXPECT_EQ(shiftFormula(c.in, c.rows, c.cols), c.out) << c.in;
}

}  // namespace
}  // namespace workbook
