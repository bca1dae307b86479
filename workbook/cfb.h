// The OLE2 compound file (version 3, 512-byte sectors) that holds a binary
// .xls: one stream, written in one pass after the header sector.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace workbook {

// Writes to `out` a compound file holding one stream `name` of `size` bytes
// (at least 4096, so that it lives in regular sectors); `writeStream` must
// write exactly those bytes. Returns false on a write error.
bool writeCompoundFile(std::FILE* out, const std::u16string& name, std::uint64_t size,
                       const std::function<bool(std::FILE*)>& writeStream);

}  // namespace workbook
