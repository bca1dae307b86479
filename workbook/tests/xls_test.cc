// The binary .xls writer on its own: limits and the compound file layout
// (LibreOffice reads the files back in readers_test.cc).
#include <cmath>

#include <gtest/gtest.h>

#include "workbook/error.h"
#include "workbook/tests/test_util.h"
#include "workbook/xls_writer.h"

namespace workbook {
namespace {

std::uint32_t u32(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
  return v;
}

TEST(Xls, RefusesWhatTheFormatCannotHold) {
  test::TempDir dir;
  EXPECT_THROW(XlsWriter(dir / "a.xls", std::vector<std::string>(257, "c")), Error);
  EXPECT_THROW(XlsWriter(dir / "a.xls", {}), Error);
  XlsWriter w(dir / "a.xls", {"uno", "dos"});
  std::vector<Value> tooLong = {1.0, 2.0, 3.0};
  EXPECT_THROW(w.addRow(tooLong), Error);
  std::vector<Value> nan = {std::nan("")};
  EXPECT_THROW(w.addRow(nan), Error);
  std::vector<Value> badDate = {Date{2015, 2, 29}};
  EXPECT_THROW(w.addRow(badDate), Error);
  EXPECT_FALSE(std::filesystem::exists(dir / "a.xls"));  // nothing before finish()
}

TEST(Xls, AbandonedWriterLeavesTheOldFile) {
  test::TempDir dir;
  test::writeFile(dir / "R_PLANO.xls", "anterior");
  {
    XlsWriter w(dir / "R_PLANO.xls", {"uno"});
    std::vector<Value> row = {std::string("x")};
    w.addRow(row);
  }
  EXPECT_EQ(test::readFile(dir / "R_PLANO.xls"), "anterior");
}

TEST(Xls, CompoundFileNeedsManyFatSectorsForLargeFiles) {
  test::TempDir dir;
  // About 9 MB of cells: more FAT sectors than the header's 109 slots hold.
  XlsWriter w(dir / "grande.xls", {"a", "b", "c", "d", "e", "f"});
  std::vector<Value> row(6);
  for (int r = 0; r < 110000; ++r) {
    for (int c = 0; c < 6; ++c) row[static_cast<std::size_t>(c)] = r * 6.0 + c;
    w.addRow(row);
  }
  w.finish();
  std::string b = test::readFile(dir / "grande.xls");
  ASSERT_EQ(b.substr(0, 8), std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
  EXPECT_EQ(b.size() % 512, 0u);
  std::uint32_t fat = u32(b, 44), difat = u32(b, 72);
  std::uint64_t sectors = b.size() / 512 - 1;
  EXPECT_GT(fat, 109u);
  EXPECT_GE(fat * 128ull, sectors);
  EXPECT_EQ(difat, (fat - 109 + 126) / 127);
  // The stream starts with the BIFF8 BOF of the workbook globals.
  EXPECT_EQ(b.substr(512, 6), std::string("\x09\x08\x10\x00\x00\x06", 6));
}

// A row of every kind of value, some of them repeated across rows and sheets.
std::vector<Value> sampleRow(int r) {
  static const char* const texts[] = {"A09", "NIÑO", "bad \xff", "", "J18.9 ", "Ñ"};
  std::vector<Value> row(6);
  row[0] = std::string(texts[r % 6]);
  row[1] = "HC-" + std::to_string(r);  // a text of its own
  if (r % 5) row[2] = r * 0.25;
  row[3] = Date{2024, 1 + r % 12, 1 + r % 28};
  if (r % 7 == 0) row[4] = DateTime{2024, 3, 4, r % 24, 5, 6};
  row[5] = r % 2 == 0;
  return row;
}

TEST(Xls, RowsMadeAwayFromTheWriterGiveTheSameFile) {
  test::TempDir dir;
  const std::vector<std::string> names = {"cod", "hc", "n", "dia", "hora", "si"};
  // Past one sheet, so that the rows continue on the next under the names. The sheets
  // are named after the file: the same name in two folders.
  constexpr int kRows = 70000;
  std::filesystem::create_directory(dir / "uno");
  std::filesystem::create_directory(dir / "bloques");
  {
    XlsWriter w(dir / "uno" / "libro.xls", names);
    for (int r = 0; r < kRows; ++r) w.addRow(sampleRow(r));
    w.finish();
  }
  {
    XlsWriter w(dir / "bloques" / "libro.xls", names);
    XlsRows rows(w);
    int r = 0;
    for (int size : {1, 0, 40000, 3, 65531, 1}) {
      for (int n = 0; n < size && r < kRows; ++n, ++r) {
        if (r % 2) {
          rows.addRow(sampleRow(r));
          continue;
        }
        // A value at a time, as a copy of a table gives them.
        for (const Value& v : sampleRow(r)) {
          if (const auto* t = std::get_if<std::string>(&v)) rows.text(*t);
          else if (const auto* n = std::get_if<double>(&v)) rows.number(*n);
          else if (std::holds_alternative<std::monostate>(v)) rows.blank();
          else rows.value(v);
        }
        rows.endRow();
      }
      w.put(std::move(rows));
      EXPECT_EQ(rows.rows(), 0u);
    }
    for (; r < kRows; ++r) w.addRow(sampleRow(r));
    w.finish();
  }
  EXPECT_TRUE(test::readFile(dir / "uno" / "libro.xls") == test::readFile(dir / "bloques" / "libro.xls"));
}

TEST(Xls, RowsMadeAwayAreRefusedAsTheWriterRefusesThem) {
  test::TempDir dir;
  const std::vector<std::vector<Value>> refused = {
      {1.0, 2.0, 3.0}, {std::nan("")}, {Date{2015, 2, 29}}, {std::string(40000, 'x')}};
  for (const std::vector<Value>& bad : refused) {
    XlsWriter one(dir / "a.xls", {"uno", "dos"});
    const std::string expected = test::errorOf([&] { one.addRow(bad); });
    EXPECT_NE(expected, "");
    XlsWriter w(dir / "a.xls", {"uno", "dos"});
    XlsRows rows(w);
    std::vector<Value> good = {std::string("x")};
    rows.addRow(good);
    rows.addRow(bad);
    rows.addRow(good);
    EXPECT_EQ(test::errorOf([&] { w.put(std::move(rows)); }), expected);
  }
}

}  // namespace
}  // namespace workbook
