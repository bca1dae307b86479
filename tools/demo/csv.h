// Comma-separated rows (RFC 4180): quoted fields may hold commas, quotes and line breaks.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace demo {

using CsvRow = std::vector<std::string>;

// Throws std::runtime_error on an unterminated quote or a stray quote inside a field.
std::vector<CsvRow> parseCsv(std::string_view text);

}  // namespace demo
