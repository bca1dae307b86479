// File helpers the engine and the layers above share: case-blind lookup, durable renames.
#pragma once

#include <optional>
#include <string>

namespace dbf {

// The path of an existing file whose last component matches the given one without
// regard to letter case (exact spelling first). Empty when none exists.
std::optional<std::string> findNoCase(const std::string& path);

// A fresh name beside `path` (`path`.~<pid>_<n>) for a table that Table::create makes and
// that is then renamed over `path`: create never follows a link planted under a name.
// A file opened under such a name by the caller itself comes from createSiblingTemp.
std::string siblingTempName(const std::string& path);

// A new file beside `path` that will be renamed over it.
struct TempFile {
    int fd = -1;
    std::string path;
};

// Creates the file under a fresh name (`path`.~<pid>_<n>): never one that exists, and a
// link planted under that name is not followed; another name is tried instead.
TempFile createSiblingTemp(const std::string& path, int mode = 0644);

// Removes the unfinished files that processes killed while replacing `path` left beside
// it (siblingTempName names of a process that no longer runs). Returns how many.
int removeStaleTemps(const std::string& path);

// Flushes a file and renames it over the target, then flushes the folder, so the
// target is either the old file or the complete new one.
void durableRename(int fd, const std::string& from, const std::string& to);

}  // namespace dbf
