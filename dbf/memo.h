// Memo side files: ".fpt" blocks of the extended layout (and FoxPro 2), ".dbt" blocks of
// dBase III and of dBase IV.
#pragma once

#include <memory>
#include <string>

#include "dbf/codepage.h"
#include "dbf/detail.h"

namespace dbf {

enum class MemoKind {
    Fpt,      // big-endian block headers, block size in the file header
    DBase3,   // 512-byte blocks, text ended by 0x1A
    DBase4,   // block size in the file header, blocks FF FF 08 00 + length with the 8 bytes
};

// Writes the header of an empty memo file into a new file.
void initMemoFile(int fd, const std::string& path, MemoKind kind);
std::unique_ptr<detail::MemoStore> openMemoStore(const std::string& path, MemoKind kind, bool writable);

}  // namespace dbf
