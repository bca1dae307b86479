// Builds a demo root folder: the folder tree the program expects under its root and
// every table of the data folder, filled with the catalogues written for the demo.
#pragma once

#include <stdexcept>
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

// What a build does with a folder that already holds tables.
enum class ExistingRoot {
    Refuse,    // leaves it untouched (RootHoldsTables)
    Replace,   // empties it and builds it again, its records lost, when the builder made it
};

// The refusal of a folder whose data folder holds tables.
struct RootHoldsTables : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Whether the data folder of <root> holds a table (a .dbf file).
bool holdsTables(const std::string& root);

// Creates <root> afresh. Refuses (std::runtime_error, message in Spanish) a path that
// is a file, a non-empty folder without the marker, and a folder that holds tables
// unless told to replace it; a refused folder is left untouched.
void buildDemoRoot(const std::string& root, ExistingRoot existing = ExistingRoot::Refuse);

// Writes the report templates into <root>/Plantillas (made when missing), replacing the
// files of their names; nothing else of the root changes, its records included.
// Refuses (std::runtime_error) a folder without a data folder.
void writeDemoTemplates(const std::string& root);

// Creates one table of the schema at <dataDir>/<name>.dbf with the rows of its
// catalogue file (none when the demo has no file for it) and its index file.
void createTable(const TableDef& def, const std::string& dataDir);

}  // namespace demo
