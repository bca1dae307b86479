// A demo root with a large synthetic discharge table, made once and kept between runs
// under $VAK_BENCH_DIR (default /tmp/vak-bench).
#pragma once

#include <string>

namespace bench {

// The root folder, built on first use.
const std::string& root();
// A discharge table of `rows` rows (half in 2024, half in 2025) in the root's Data folder;
// made once per row count.
std::string discharges(size_t rows);

}  // namespace bench
