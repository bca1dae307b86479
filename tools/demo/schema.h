// The layout of every table of the data folder, read from schema.txt.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dbf/field.h"
#include "dbf/table.h"

namespace demo {

struct TableDef {
    std::string name;
    dbf::Format format = dbf::Format::Extended;
    std::vector<dbf::Field> fields;
    std::vector<std::string> indexKey;   // empty when the table has no index file
};

// Throws std::runtime_error naming the line of the first fault.
std::vector<TableDef> parseSchema(std::string_view text);

// The schema compiled into the program.
const std::vector<TableDef>& demoSchema();
const TableDef* findTable(const std::vector<TableDef>& schema, std::string_view name);

}  // namespace demo
