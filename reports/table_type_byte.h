// The switch of a table file's first byte, the table-type byte of its header: `FCerrar`
// turns a type 3 into 4 (and a "0" into "1"); `FAbrir` turns it back.
#pragma once

#include <string>

namespace reports {

// Each reads the first byte and writes the switched one; a byte of any other value is
// left as it is and gives false. Throws dbf::Error, naming the file, for a file that
// is not a regular file or cannot be read or written.
bool FCerrar(const std::string& path);
bool FAbrir(const std::string& path);

}  // namespace reports
