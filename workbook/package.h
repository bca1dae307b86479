// The zip package: reading every part of a template, and writing parts that
// come from memory, from temporary files or from repeated text.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace workbook {

// Parts of a zip file by name. Throws Error (Spanish, naming the file) when
// the file is not a readable zip package.
std::map<std::string, std::string> readPackage(const std::filesystem::path& path);

// One piece of a part: text, the whole of an open file, or a text repeated.
struct Piece {
  std::string text;
  std::FILE* file = nullptr;
  std::uint64_t times = 1;  // how many times `text` is repeated
};

class ZipWriter {
 public:
  // Writes the archive into the open file `fd` (read and written, emptied first; it is
  // not closed); `level` is the deflate level (1-9).
  ZipWriter(int fd, int level);
  ~ZipWriter();
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  void add(const std::string& name, std::string data);
  void add(const std::string& name, std::vector<Piece> pieces);
  // A part whose pieces are already one raw deflate stream, of `size` bytes and
  // CRC-32 `crc` once inflated; it is stored as it is.
  void addDeflated(const std::string& name, std::vector<Piece> pieces, std::uint32_t crc, std::uint64_t size);
  // Writes the archive; throws Error naming `display`.
  void close(const std::string& display);

 private:
  struct Archive;
  std::unique_ptr<Archive> archive_;
  int level_;
};

}  // namespace workbook
