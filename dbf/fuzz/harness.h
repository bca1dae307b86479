// One fuzz input through the engine: a table, its memo file and its index file, each
// opened and read every way a pass reads them. Shared by the libFuzzer target and by the
// test that replays the kept inputs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dbf::fuzz {

// Between the parts of an input: table, then memo file, then index file (each optional).
constexpr std::string_view kSeparator = "@@VAK-PARTE@@";

// Splits an input into its parts.
std::vector<std::string_view> parts(std::string_view input);
// Joins parts into one input.
std::string join(const std::vector<std::string>& parts);

// Writes the parts into `dir` (as t.dbf, t.fpt and t.dbt, t.idx) and runs the engine over
// them. Only dbf::Error may come out of the engine; anything else, or a sanitizer report,
// is a finding.
void run(std::string_view input, const std::string& dir);

}  // namespace dbf::fuzz
