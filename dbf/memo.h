// Memo side files: ".fpt" blocks of the extended layout, ".dbt" blocks of dBase III.
#pragma once

#include <memory>
#include <string>

#include "dbf/codepage.h"
#include "dbf/detail.h"

namespace dbf {

// Writes the header of an empty memo file into a new file.
void initMemoFile(int fd, const std::string& path, bool fpt);
std::unique_ptr<detail::MemoStore> openMemoStore(const std::string& path, bool fpt, bool writable, CodePage cp);

}  // namespace dbf
