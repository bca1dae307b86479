// The zip writer fills the file it is given: parts of every size, those whose deflated
// data outgrows what is gathered before it goes out included, read back whole, and
// nothing else is made in the folder.
#include <gtest/gtest.h>
#include <zip.h>

#include <cstdint>
#include <map>
#include <string>

#include "workbook/atomic_file.h"
#include "workbook/deflate.h"
#include "workbook/package.h"
#include "workbook/tests/test_util.h"

namespace workbook {
namespace {

// Bytes that deflate hardly shrinks.
std::string noise(std::size_t n, std::uint32_t seed) {
  std::string s(n, '\0');
  for (char& c : s) {
    seed = seed * 1664525u + 1013904223u;
    c = static_cast<char>(seed >> 24);
  }
  return s;
}

TEST(ZipWriter, PartsOfEverySizeReadBackWholeFromTheOneFile) {
  const std::map<std::string, std::string> parts = {
      {"vacia.txt", ""},
      {"corta.xml", "<a/>"},
      {"repetida.xml", std::string(3 << 20, 'x')},
      // More than one gathered piece each, deflated or stored as they are.
      {"ruido.bin", noise((3 << 20) + 17, 7)},
      {"zz_ultima.bin", noise(1 << 20, 11)},
  };
  test::TempDir dir;
  const std::filesystem::path file = dir / "libro.xlsx";
  {
    AtomicFile out(file);
    ZipWriter zip(out.fd(), 3);
    for (const auto& [name, data] : parts) {
      if (name == "zz_ultima.bin") {
        // A part deflated beforehand: its pieces are copied as they are.
        std::vector<Piece> pieces(1);
        pieces[0].text = std::string("\x03\x00", 2);  // an empty raw deflate stream
        zip.addDeflated("ya_comprimida.bin", std::move(pieces), 0, 0);
      }
      zip.add(name, data);
    }
    zip.close(file.string());
    out.commit();
  }
  std::map<std::string, std::string> back = readPackage(file);
  std::map<std::string, std::string> want = parts;
  want["ya_comprimida.bin"] = "";
  EXPECT_EQ(back.size(), want.size());
  for (const auto& [name, data] : want) {
    ASSERT_TRUE(back.count(name)) << name;
    EXPECT_TRUE(back[name] == data) << name << ": " << back[name].size() << " bytes, not " << data.size();
  }
  std::size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    ++files;
    EXPECT_EQ(e.path().filename(), "libro.xlsx");
  }
  EXPECT_EQ(files, 1u);
}

// Rows of a sheet as the writer puts them: repeats at every distance a deflate looks at.
std::string sheetLike(int rows) {
  std::string s;
  for (int r = 1; r <= rows; ++r) {
    s += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\" t=\"s\"><v>" +
         std::to_string(r * 7919 % 100003) + "</v></c><c r=\"B" + std::to_string(r) + "\"><v>" +
         std::to_string(r * 1.25) + "</v></c></row>";
  }
  return s;
}

// The parts of a small workbook, deflated here, are the bytes libzip makes of them.
TEST(ZipWriter, PartsDeflatedInTurnAreLibzipsOwnBytes) {
  const std::vector<std::string> texts = {"<a/>", sheetLike(40), sheetLike(2500), noise(5000, 3) + sheetLike(300)};
  test::TempDir dir;
  const std::filesystem::path file = dir / "libzip.zip";
  {
    AtomicFile out(file);
    ZipWriter zip(out.fd(), kDeflateLevel);
    for (std::size_t i = 0; i < texts.size(); ++i) zip.add("parte" + std::to_string(i), texts[i]);
    zip.close(file.string());
    out.commit();
  }
  std::vector<std::string_view> views(texts.begin(), texts.end());
  const std::vector<DeflatedPart> here = deflatePartsInTurn(views, kDeflateLevel);
  int code = 0;
  zip_t* za = zip_open(file.c_str(), ZIP_RDONLY, &code);
  ASSERT_NE(za, nullptr) << code;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE("parte" + std::to_string(i));
    zip_stat_t st;
    ASSERT_EQ(zip_stat_index(za, i, 0, &st), 0);
    EXPECT_EQ(st.crc, here[i].crc);
    zip_file_t* f = zip_fopen_index(za, i, ZIP_FL_COMPRESSED);
    ASSERT_NE(f, nullptr);
    std::string raw(st.comp_size, '\0');
    EXPECT_EQ(zip_fread(f, raw.data(), raw.size()), static_cast<zip_int64_t>(raw.size()));
    zip_fclose(f);
    EXPECT_TRUE(raw == here[i].bytes) << raw.size() << " bytes from libzip, " << here[i].bytes.size() << " here";
  }
  zip_discard(za);
}

}  // namespace
}  // namespace workbook
