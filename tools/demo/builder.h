// Builds a demo root folder: the folder tree the program expects under its root and
// every table of the data folder, filled with the catalogues written for the demo.
#pragma once

#include <string>
#include <vector>

#include "dbf/table.h"
#include "tools/demo/schema.h"

namespace demo {

// A file in a root folder that says the folder was built by the demo builder, so a
// later build may replace it.
inline constexpr const char* kMarkerFile = ".vak_demo_root";

// The folders the program uses under its root, as created on disk.
const std::vector<std::string>& demoFolders();

// Creates <root> afresh. Refuses (std::runtime_error, message in Spanish) a path that
// is a file, or a non-empty folder without the marker; such a folder is left untouched.
void buildDemoRoot(const std::string& root);

// Creates one table of the schema at <dataDir>/<name>.dbf with the rows of its
// catalogue file (none when the demo has no file for it) and its index file.
void createTable(const TableDef& def, const std::string& dataDir);

}  // namespace demo
