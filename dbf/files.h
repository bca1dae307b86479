// File helpers the engine and the layers above share: case-blind lookup, durable renames.
#pragma once

#include <optional>
#include <string>

namespace dbf {

// The path of an existing file whose last component matches the given one without
// regard to letter case (exact spelling first). Empty when none exists.
std::optional<std::string> findNoCase(const std::string& path);

// A fresh name beside the given path for a file that will be renamed over it.
std::string siblingTempName(const std::string& path);

// Removes the unfinished files that processes killed while replacing `path` left beside
// it (siblingTempName names of a process that no longer runs). Returns how many.
int removeStaleTemps(const std::string& path);

// Flushes a file and renames it over the target, then flushes the folder, so the
// target is either the old file or the complete new one.
void durableRename(int fd, const std::string& from, const std::string& to);

}  // namespace dbf
