/*
 * Wraps one stream in a compound file written front to back, with no seeking: header, the stream
 * padded to whole sectors, one directory sector, the FAT and, for large files, the DIFAT. The
 * header comes first but gives the positions of the later tables, so the layout is worked out from
 * `size` before the first write. A short write or a false from writeStream returns false and
 * leaves the bytes already written in `out`.
 */
#include "workbook/cfb.h"

#include <cstring>
#include <vector>

namespace workbook {
namespace {

constexpr std::uint32_t kSector = 512;
constexpr std::uint32_t kFree = 0xFFFFFFFF;
constexpr std::uint32_t kEnd = 0xFFFFFFFE;
constexpr std::uint32_t kFatSect = 0xFFFFFFFD;
constexpr std::uint32_t kDifSect = 0xFFFFFFFC;

void put16(unsigned char* p, std::uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}

void put32(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

void directoryEntry(unsigned char* e, const std::u16string& name, std::uint8_t type, std::uint32_t child,
                    std::uint32_t start, std::uint32_t size) {
  std::memset(e, 0, 128);
  for (std::size_t i = 0; i < name.size() && i < 31; ++i) put16(e + 2 * i, name[i]);
  if (type != 0) put16(e + 64, static_cast<std::uint16_t>((name.size() + 1) * 2));
  e[66] = type;
  e[67] = type != 0 ? 1 : 0;  // black node
  put32(e + 68, kFree);
  put32(e + 72, kFree);
  put32(e + 76, child);
  put32(e + 116, start);
  put32(e + 120, size);
}

}  // namespace

bool writeCompoundFile(std::FILE* out, const std::u16string& name, std::uint64_t size,
                       const std::function<bool(std::FILE*)>& writeStream) {
  // A smaller stream would belong in the mini stream, which is not written here; the upper bound
  // keeps the size within its 32-bit directory field.
  if (size < 4096 || size > 0xFFFFFFF0ull) return false;
  const auto streamSectors = static_cast<std::uint32_t>((size + kSector - 1) / kSector);
  // FAT and DIFAT sectors cover every sector, themselves included.
  std::uint32_t fat = 1, difat = 0;
  // Adding FAT sectors can itself call for more of them, so the counts are recomputed until they
  // hold. With 127 stream sectors the total is 129, which needs 2 FAT sectors; the new total of
  // 130 still needs 2.
  for (;;) {
    std::uint32_t total = streamSectors + 1 + fat + difat;
    std::uint32_t needFat = (total + 127) / 128;
    // The header lists the first 109 FAT sectors and each DIFAT sector 127 more, its last slot
    // being the link to the next.
    std::uint32_t needDifat = needFat > 109 ? (needFat - 109 + 126) / 127 : 0;
    if (needFat == fat && needDifat == difat) break;
    fat = needFat;
    difat = needDifat;
  }
  const std::uint32_t dirSector = streamSectors;
  const std::uint32_t firstFat = dirSector + 1;
  const std::uint32_t firstDifat = firstFat + fat;

  unsigned char header[kSector];
  std::memset(header, 0, sizeof header);
  std::memcpy(header, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  put16(header + 24, 0x003E);
  put16(header + 26, 0x0003);
  put16(header + 28, 0xFFFE);
  put16(header + 30, 9);
  put16(header + 32, 6);
  put32(header + 44, fat);
  put32(header + 48, dirSector);
  put32(header + 56, 4096);
  put32(header + 60, kEnd);
  put32(header + 68, difat ? firstDifat : kEnd);
  put32(header + 72, difat);
  for (std::uint32_t i = 0; i < 109; ++i) put32(header + 76 + 4 * i, i < fat ? firstFat + i : kFree);
  if (std::fwrite(header, 1, kSector, out) != kSector) return false;

  if (!writeStream(out)) return false;
  // 5000 bytes take 10 sectors, so 120 zeros follow. The padding comes from `size`, so a writer of
  // any other length would shift the later sectors from where the header puts them.
  std::uint64_t pad = static_cast<std::uint64_t>(streamSectors) * kSector - size;
  static const unsigned char zeros[kSector] = {};
  if (pad && std::fwrite(zeros, 1, pad, out) != pad) return false;

  unsigned char dir[kSector];
  // Child 1 is the index of the stream's entry below, whose data start at sector 0.
  directoryEntry(dir, u"Root Entry", 5, 1, kEnd, 0);
  directoryEntry(dir + 128, name, 2, kFree, 0, static_cast<std::uint32_t>(size));
  directoryEntry(dir + 256, u"", 0, kFree, 0, 0);
  directoryEntry(dir + 384, u"", 0, kFree, 0, 0);
  if (std::fwrite(dir, 1, kSector, out) != kSector) return false;

  std::vector<unsigned char> table(static_cast<std::size_t>(fat) * kSector);
  auto entry = [&table](std::uint32_t sector, std::uint32_t value) { put32(table.data() + 4 * sector, value); };
  for (std::uint32_t i = 0; i < fat * 128; ++i) entry(i, kFree);
  // The stream's sectors are consecutive, so each entry names the next: three sectors give 1, 2,
  // kEnd.
  for (std::uint32_t i = 0; i < streamSectors; ++i) entry(i, i + 1 < streamSectors ? i + 1 : kEnd);
  entry(dirSector, kEnd);
  for (std::uint32_t i = 0; i < fat; ++i) entry(firstFat + i, kFatSect);
  for (std::uint32_t i = 0; i < difat; ++i) entry(firstDifat + i, kDifSect);
  if (std::fwrite(table.data(), 1, table.size(), out) != table.size()) return false;

  for (std::uint32_t d = 0; d < difat; ++d) {
    unsigned char sec[kSector];
    for (std::uint32_t i = 0; i < 127; ++i) {
      // DIFAT sector 0 goes on from FAT sector 109, sector 1 from 236.
      std::uint32_t f = 109 + d * 127 + i;
      put32(sec + 4 * i, f < fat ? firstFat + f : kFree);
    }
    put32(sec + 508, d + 1 < difat ? firstDifat + d + 1 : kEnd);
    if (std::fwrite(sec, 1, kSector, out) != kSector) return false;
  }
  return true;
}

}  // namespace workbook
