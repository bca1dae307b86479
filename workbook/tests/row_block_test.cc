// Rows given to the row writer in blocks made away from it, and the parts deflated in
// chunks on several threads: the same workbook as the cells written one by one, the
// same refusals, and a stream that inflates to the text on any number of threads.
#include <zip.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <stdexcept>

#include <gtest/gtest.h>

#include "dbf/scan.h"
#include "workbook/deflate.h"
#include "workbook/error.h"
#include "workbook/package.h"
#include "workbook/row_block.h"
#include "workbook/tests/test_util.h"
#include "workbook/workbook.h"

namespace workbook {
namespace {

// The cells of the rows, given to a row writer or to a block: both have these calls.
template <class W>
void fillRow(W& w, std::uint32_t i) {
  static const char* const names[] = {"ROSA ÑAHUI & <HIJA>", " con blancos ", "LUIS", "ANA _x0041_ MARÍA"};
  static const char* const codes[] = {"A09", "J18.9", "O80", "Z38.0", "código ñ", "bad \xff byte"};
  w.text(codes[i % 6]);
  w.inlineText(names[i % 4]);
  if (i % 7 == 0) w.blank();
  else w.number(i % 5 == 0 ? 0.1 * i : static_cast<double>(i));
  w.date({2024, 1 + static_cast<int>(i % 12), 1 + static_cast<int>(i % 28)});
  w.date({2025, 3, 4}, 1);  // a format of its own
  w.text(i % 3 ? codes[(i / 3) % 6] : "");
  if (i % 11 == 0) w.blank(3).number(-1.5e-7);
  w.endRow();
}

// A workbook as the flat export makes one: names in memory, a column's own format,
// a pivot table of one column without records and one with them, streamed rows.
struct Book {
  Workbook wb;
  Sheet& data = wb.addSheet("Datos");
  Sheet& other = wb.addSheet("Tabla");
  Book() {
    const char* names[] = {"COD", "NOMBRE", "N", "DIA", "OTRO", "MAS", "G", "H", "I", "J"};
    for (std::uint32_t c = 0; c < 10; ++c) data.setText(1, c + 1, names[c]);
    Format f;
    f.fill = Color{0xFFFFFF00};
    data.format("E:E", f);
    PivotLayout counted{"P", "Datos", "A1:J40001", "Tabla", "A3", {}, {}, {{"COD", Aggregate::Count, ""}}};
    counted.keepRecords = false;
    wb.addPivotTable(counted);
    wb.addPivotTable({"Q", "Datos", "A1:D300", "Tabla", "F3", {"COD"}, {}, {{"N", Aggregate::Sum, ""}}});
  }
  std::map<std::string, std::string> saved(const std::filesystem::path& file) {
    data.autoFitColumns();
    wb.save(file);
    return readPackage(file);
  }
};

constexpr std::uint32_t kRows = 40000;

// The rows of the test in their order: those `fillRow` makes, and empty ones (-1).
std::vector<int> rowOrder() {
  std::vector<int> order;
  for (std::uint32_t i = 0; i < kRows; ++i) {
    if (i == 9517) order.insert(order.end(), 4, -1);
    order.push_back(static_cast<int>(i));
  }
  order.push_back(-1);
  return order;
}

template <class W>
void put(W& w, int row) {
  if (row < 0) w.endRow();
  else fillRow(w, static_cast<std::uint32_t>(row));
}

TEST(RowBlock, WritesWhatTheCellsOneByOneWrite) {
  test::TempDir dir;
  const std::vector<int> order = rowOrder();
  Book one;
  RowWriter& w = one.data.rows();
  for (int row : order) put(w, row);

  Book blocks;
  RowWriter& b = blocks.data.rows();
  RowBlock block;
  std::size_t at = 0;
  auto give = [&](std::size_t rows) {
    for (std::size_t n = 0; n < rows && at < order.size(); ++n) put(block, order[at++]);
    b.put(std::move(block));
    EXPECT_TRUE(block.empty());
  };
  // Blocks of several sizes, one without rows, one of empty rows only, and rows one by
  // one between them.
  for (std::size_t size : {1, 2500, 0, 7000, 13}) give(size);
  for (int n = 0; n < 3; ++n) put(b, order[at++]);
  give(4);
  while (at < order.size()) give(4096);
  EXPECT_EQ(b.row(), w.row());

  const auto expected = one.saved(dir / "one.xlsx");
  const auto got = blocks.saved(dir / "blocks.xlsx");
  ASSERT_EQ(expected.size(), got.size());
  for (const auto& [name, bytes] : expected) {
    ASSERT_TRUE(got.count(name)) << name;
    EXPECT_TRUE(got.at(name) == bytes) << name << " differs";
  }
  const std::string& sheet = got.at("xl/worksheets/sheet1.xml");
  EXPECT_GT(sheet.size(), 4u << 20);  // several chunks of its deflate stream
  EXPECT_NE(sheet.find("<c r=\"E2\" s=\""), std::string::npos);  // the column's format
}

TEST(RowBlock, RefusesTheCellTheCallsOneByOneRefuse) {
  const std::string longText(32768, 'x');
  struct Case {
    const char* what;
    std::uint32_t firstRow;
    std::function<void(RowWriter&)> byCell;
    std::function<void(RowBlock&)> byBlock;
  };
  auto rows = [](auto fill) {
    return std::pair{std::function<void(RowWriter&)>([fill](RowWriter& w) { fill(w); }),
                     std::function<void(RowBlock&)>([fill](RowBlock& b) { fill(b); })};
  };
  auto both = [&](const char* what, std::uint32_t first, auto fill) {
    auto [c, b] = rows(fill);
    return Case{what, first, c, b};
  };
  const Case cases[] = {
      both("a text too long, in the second row", 2,
           [&](auto& w) {
             w.text("ok").endRow();
             w.number(1).text(longText).endRow();
           }),
      both("an own text too long", 2, [&](auto& w) { w.inlineText(longText).endRow(); }),
      both("not a number", 2, [](auto& w) { w.text("a").number(std::nan("")).endRow(); }),
      both("infinity", 2, [](auto& w) { w.number(std::numeric_limits<double>::infinity()).endRow(); }),
      both("a day Excel has not", 2, [](auto& w) { w.date({1850, 2, 3}).endRow(); }),
      both("past the last column", 2, [](auto& w) { w.blank(16384).number(1).endRow(); }),
      both("past the last row", 1048575,
           [](auto& w) {
             w.text("a").endRow();
             w.text("b").endRow();
             w.endRow();
             w.text("c").endRow();
           }),
      both("past the last row before a bad text", 1048576,
           [&](auto& w) {
             w.text("a").endRow();
             w.number(2).text(longText).endRow();
           }),
      both("a bad number in the first cell past the last row", 1048576,
           [](auto& w) {
             w.endRow();
             w.number(std::nan("")).endRow();
           }),
  };
  for (const Case& c : cases) {
    Workbook byCell;
    RowWriter& w = byCell.addSheet("Hoja").rows(c.firstRow);
    const std::string expected = test::errorOf([&] { c.byCell(w); });
    EXPECT_NE(expected, "") << c.what;

    Workbook byBlock;
    Sheet& s = byBlock.addSheet("Hoja");
    RowWriter& b = s.rows(c.firstRow);
    RowBlock block;
    c.byBlock(block);
    EXPECT_EQ(test::errorOf([&] { b.put(std::move(block)); }), expected) << c.what;
    EXPECT_EQ(b.row(), c.firstRow) << c.what << ": the block's rows stay unwritten";
  }
}

TEST(RowBlock, GoesOnlyAtTheStartOfARow) {
  Workbook wb;
  RowWriter& w = wb.addSheet("Hoja").rows();
  w.text("a");
  RowBlock block;
  block.text("b").endRow();
  EXPECT_THROW(w.put(std::move(block)), Error);
}

std::string inflated(const std::string& deflated) {
  z_stream z{};
  inflateInit2(&z, -15);
  std::string out(1 << 16, '\0');
  std::size_t have = 0;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(deflated.data()));
  z.avail_in = static_cast<uInt>(deflated.size());
  int r = Z_OK;
  while (r == Z_OK) {
    if (out.size() - have < 4096) out.resize(out.size() * 2);
    z.next_out = reinterpret_cast<Bytef*>(out.data() + have);
    z.avail_out = static_cast<uInt>(out.size() - have);
    r = inflate(&z, Z_NO_FLUSH);
    have = out.size() - z.avail_out;
  }
  EXPECT_EQ(r, Z_STREAM_END);
  EXPECT_EQ(z.avail_in, 0u) << "bytes after the final block";
  inflateEnd(&z);
  out.resize(have);
  return out;
}

std::string fileBytes(std::FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string s;
  char b[65536];
  for (std::size_t n; (n = std::fread(b, 1, sizeof b, f)) > 0;) s.append(b, n);
  return s;
}

// The chunks of a stream, written on `threads`: what the file got, with the CRC and size.
struct Stream {
  std::string deflated, text;
  std::uint32_t crc;
  std::uint64_t size;
};
Stream deflateOn(unsigned threads) {
  dbf::setScanThreadLimit(threads);
  std::FILE* f = std::tmpfile();
  Stream s;
  {
    ParallelDeflate d(f, kDeflateLevel, "sin disco");
    for (int i = 0; i < 40; ++i) {
      std::string chunk;
      for (int k = 0; k < 2000 + 997 * i; ++k) chunk += "<c r=\"A" + std::to_string(k * i) + "\"><v>" + std::to_string(k % 13) + "</v></c>";
      s.text += chunk;
      if (i % 3 == 0) {
        d.add(std::move(chunk));
      } else {
        d.add([chunk](std::string& out) { out = chunk; });
      }
    }
    d.add([](std::string&) {});  // a chunk with nothing in it
    d.finish();
    s.crc = d.crc();
    s.size = d.size();
  }
  dbf::setScanThreadLimit(0);
  s.deflated = fileBytes(f);
  std::fclose(f);
  return s;
}

TEST(ParallelDeflate, TheChunksOnAnyNumberOfThreadsAreOneStream) {
  const Stream one = deflateOn(1), many = deflateOn(0);
  EXPECT_TRUE(one.deflated == many.deflated) << "the bytes depend on the threads";
  EXPECT_EQ(one.crc, many.crc);
  EXPECT_EQ(one.crc, crc32Of(one.text));
  EXPECT_EQ(one.size, one.text.size());
  EXPECT_LT(one.deflated.size(), one.text.size() / 4);
  // Ended as a part ends, by a final chunk, it inflates to the text.
  const std::string tail = "</sheetData></worksheet>";
  EXPECT_EQ(inflated(deflateChunk("<head>", kDeflateLevel, false) + one.deflated + deflateChunk(tail, kDeflateLevel, true)),
            "<head>" + one.text + tail);
  EXPECT_EQ(crc32Joined(crc32Joined(crc32Of("<head>"), one.crc, one.size), crc32Of(tail), tail.size()),
            crc32Of("<head>" + one.text + tail));
}

TEST(ParallelDeflate, AChunkThatFailsComesOutAfterTheOnesBefore) {
  std::FILE* f = std::tmpfile();
  {
    ParallelDeflate d(f, kDeflateLevel, "sin disco");
    d.add(std::string(100000, 'a'));
    try {
      // A thread may have made it before this add() returns.
      d.add([](std::string&) { throw std::runtime_error("falla"); });
      for (int i = 0; i < 100; ++i) d.add(std::string(1000, 'b'));
      d.finish();
      ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "falla");
    }
    EXPECT_EQ(d.size(), 100000u);
  }
  EXPECT_EQ(inflated(fileBytes(f) + deflateChunk("", kDeflateLevel, true)), std::string(100000, 'a'));
  std::fclose(f);
}

// The stored bytes of a part, as deflated in the package.
std::string storedPart(const std::filesystem::path& file, const char* part) {
  int error = 0;
  zip_t* z = zip_open(file.c_str(), ZIP_RDONLY, &error);
  if (!z) return "";
  zip_file_t* f = zip_fopen(z, part, ZIP_FL_COMPRESSED);
  std::string s;
  char b[65536];
  for (zip_int64_t n; f && (n = zip_fread(f, b, sizeof b)) > 0;) s.append(b, static_cast<std::size_t>(n));
  if (f) zip_fclose(f);
  zip_discard(z);
  return s;
}

TEST(ParallelDeflate, AStreamedSheetIsStoredAlikeOnAnyNumberOfThreads) {
  test::TempDir dir;
  std::string parts[2];
  for (unsigned threads : {1u, 0u}) {
    dbf::setScanThreadLimit(threads);
    Book b;
    RowWriter& w = b.data.rows();
    for (int row : rowOrder()) put(w, row);
    const auto file = dir / ("t" + std::to_string(threads) + ".xlsx");
    b.saved(file);
    parts[threads == 0] = storedPart(file, "xl/worksheets/sheet1.xml");
  }
  dbf::setScanThreadLimit(0);
  EXPECT_GT(parts[0].size(), 100000u);
  EXPECT_TRUE(parts[0] == parts[1]);
}

// Every part of a package as stored, by name.
std::map<std::string, std::string> storedParts(const std::filesystem::path& file) {
  std::map<std::string, std::string> out;
  int error = 0;
  zip_t* z = zip_open(file.c_str(), ZIP_RDONLY, &error);
  if (!z) return out;
  for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
    const char* name = zip_get_name(z, static_cast<zip_uint64_t>(i), 0);
    out[name] = storedPart(file, name);
  }
  zip_discard(z);
  return out;
}

TEST(ParallelDeflate, ManyPartsAreDeflatedAtOnceAndStoredAlike) {
  test::TempDir dir;
  std::map<std::string, std::string> stored[2], parts[2];
  for (unsigned threads : {1u, 0u}) {
    dbf::setScanThreadLimit(threads);
    Workbook wb;
    // Sheets of cells held in memory, more than a megabyte of parts in all, the first
    // one large enough to go in several chunks.
    for (int n = 0; n < 24; ++n) {
      Sheet& s = wb.addSheet("Hoja " + std::to_string(n));
      for (std::uint32_t r = 1; r <= (n == 0 ? 6000u : 400u); ++r)
        for (std::uint32_t c = 1; c <= 8; ++c) {
          if (c % 2) s.setNumber(r, c, r * 0.5 + c + n);
          else s.setText(r, c, "T" + std::to_string((r * c + static_cast<std::uint32_t>(n)) % 977));
        }
    }
    const auto file = dir / ("p" + std::to_string(threads) + ".xlsx");
    wb.save(file);
    stored[threads == 0] = storedParts(file);
    parts[threads == 0] = readPackage(file);  // inflated, their CRC-32s checked
  }
  dbf::setScanThreadLimit(0);
  EXPECT_EQ(stored[0].size(), 24u + 6u);
  EXPECT_TRUE(stored[0] == stored[1]);
  EXPECT_TRUE(parts[0] == parts[1]);
  EXPECT_NE(parts[0].at("xl/worksheets/sheet24.xml").find("<c r=\"H400\""), std::string::npos);
  EXPECT_GT(parts[0].at("xl/worksheets/sheet1.xml").size(), 600000u);
  EXPECT_NE(parts[0].at("xl/worksheets/sheet1.xml").find("<c r=\"H6000\""), std::string::npos);
}

}  // namespace
}  // namespace workbook
