// Column letters, cell references and date serials.
#include <gtest/gtest.h>

#include "workbook/cellref.h"
#include "workbook/error.h"
#include "workbook/value.h"

namespace workbook {
namespace {

// The cases sit where the letters roll over or grow. There is no zero digit: GZ is 7*26+26 = 208,
// and ZZ = 702 is followed by AAA = 703.
TEST(ColumnLetters, KnownColumns) {
  const std::pair<std::uint32_t, const char*> cases[] = {
      {1, "A"}, {26, "Z"}, {27, "AA"}, {52, "AZ"}, {53, "BA"}, {208, "GZ"}, {702, "ZZ"}, {703, "AAA"}, {16384, "XFD"}};
  for (auto [n, letters] : cases) {
    EXPECT_EQ(columnLetters(n), letters);
    EXPECT_EQ(columnNumber(letters), n);
  }
  // A leading `$` and lower case are accepted: 1*26+2 = 28.
  EXPECT_EQ(columnNumber("$ab"), 28u);
}

TEST(ColumnLetters, RoundTripsEveryColumn) {
  for (std::uint32_t n = 1; n <= kMaxColumns; ++n) ASSERT_EQ(columnNumber(columnLetters(n)), n) << n;
}

TEST(ColumnLetters, RefusesWhatIsNotAColumn) {
  EXPECT_THROW(columnLetters(0), Error);
  EXPECT_THROW(columnLetters(16385), Error);
  // XFE would be column 16385, one past the last; the others are malformed.
  for (const char* bad : {"", "A1", "XFE", "ABCD", "É"}) EXPECT_THROW(columnNumber(bad), Error) << bad;
}

TEST(CellReference, ParsesAndChecksLimits) {
  struct Case {
    const char* text;
    std::uint32_t row, column;
  };
  // `$` marks and letter case do not change the cell, and the last cell of a sheet is still valid.
  for (Case c : {Case{"B7", 7, 2}, Case{"$B$7", 7, 2}, Case{"b7", 7, 2}, Case{"XFD1048576", 1048576, 16384}}) {
    CellRef r = parseCell(c.text);
    EXPECT_EQ(r.row, c.row) << c.text;
    EXPECT_EQ(r.column, c.column) << c.text;
  }
  // Rows count from 1, so A0 is refused, as is the row just past the limit.
  for (const char* bad : {"A0", "A1048577", "XFE1", "7B", "", "A1B", "A 1", "A-1"}) {
    EXPECT_THROW(parseCell(bad), Error) << bad;
  }
  try {
    parseCell("A1048577");
    FAIL();
  } catch (const Error& e) {
    // Checks the wording too, so a cell beyond the limits is reported as such and not merely as a
    // malformed address.
    EXPECT_NE(std::string(e.what()).find("fuera de los límites"), std::string::npos) << e.what();
  }
  EXPECT_THROW(checkCell(1048577, 1), Error);
  EXPECT_THROW(checkCell(1, 16385), Error);
}

TEST(CellReference, RangesAreNormalised) {
  // The corners are given in reverse and come back as top-left and bottom-right.
  Range r = parseRange("C9:A1");
  EXPECT_EQ(rangeName(r), "A1:C9");
  EXPECT_EQ(rangeName(parseRange("e:g")), "E:G");
  EXPECT_EQ(rangeName(parseRange("B2")), "B2");
  EXPECT_THROW(parseRange("A1:"), Error);
}

TEST(DateSerial, MatchesExcel) {
  struct Case {
    Date date;
    double serial;
  };
  // Excel keeps its phantom 29 February 1900: serial 60 is never produced.
  for (Case c : {Case{{1900, 1, 1}, 1}, Case{{1900, 2, 28}, 59}, Case{{1900, 3, 1}, 61}, Case{{2016, 3, 7}, 42436},
                 Case{{2000, 2, 29}, 36585}, Case{{9999, 12, 31}, 2958465}}) {
    EXPECT_EQ(serial(c.date), c.serial) << c.date.year << "-" << c.date.month << "-" << c.date.day;
    Date back = dateFromSerial(c.serial);
    EXPECT_EQ(back.year, c.date.year);
    EXPECT_EQ(back.month, c.date.month);
    EXPECT_EQ(back.day, c.date.day);
  }
  // 18:00 is 18/24 of a day, hence the .75.
  EXPECT_DOUBLE_EQ(serial(DateTime{2016, 3, 7, 18, 0, 0}), 42436.75);
  // Refused are 29 February in a common year, the day before serial 1, month 13, 31 April and an
  // all-zero date.
  for (Date bad : {Date{2015, 2, 29}, Date{1899, 12, 31}, Date{2016, 13, 1}, Date{2016, 4, 31}, Date{0, 0, 0}}) {
    EXPECT_THROW(serial(bad), Error);
  }
  // Hours end at 23; midnight belongs to the next day.
  EXPECT_THROW(serial(DateTime{2016, 3, 7, 24, 0, 0}), Error);
}

// Valid indexes run from 1 to 56. Index 33 is the case here that shows the byte order: with red
// and blue swapped it would read 0xFFCC00, while the other three are greys.
TEST(Palette, ExcelColourIndexes) {
  EXPECT_EQ(Color::fromIndex(1).rgb, 0x000000u);
  EXPECT_EQ(Color::fromIndex(2).rgb, 0xFFFFFFu);
  EXPECT_EQ(Color::fromIndex(33).rgb, 0x00CCFFu);
  EXPECT_EQ(Color::fromIndex(56).rgb, 0x333333u);
  EXPECT_THROW(Color::fromIndex(0), Error);
  EXPECT_THROW(Color::fromIndex(57), Error);
}

}  // namespace
}  // namespace workbook
