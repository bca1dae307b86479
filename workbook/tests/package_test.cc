// The zip writer fills the file it is given: parts of every size, those whose deflated
// data outgrows what is gathered before it goes out included, read back whole, and
// nothing else is made in the folder.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

#include "workbook/atomic_file.h"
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

}  // namespace
}  // namespace workbook
