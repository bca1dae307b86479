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

}  // namespace
}  // namespace workbook
