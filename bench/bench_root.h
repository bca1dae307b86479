// A demo root with a large synthetic discharge table, made once and kept between runs
// under $VAK_BENCH_DIR (default /tmp/vak-bench).
#pragma once

#include <cstddef>
#include <string>

#include "dbf/table.h"

namespace bench {

// The root folder, built on first use.
const std::string& root();
// A discharge table of `rows` rows (half in 2024, half in 2025) in the root's Data folder;
// made once per row count.
std::string discharges(size_t rows);
// The same for emergency attentions.
std::string emergencies(size_t rows);

// A root beside the bench root whose record table (`egresos`, `emergencias`) is the
// table of `rows` rows; its other tables are links to the bench root's.
std::string recordRoot(const std::string& table, size_t rows);
// A root of its own, `name` beside the bench root, whose egresos is the discharge table
// of `rows` rows (a hard link to it).
std::string reportRoot(const std::string& name, size_t rows);
// The engine's parallel typed scan of a record table (dbf::Scan): the rows whose
// discharge date lies in the period.
size_t typedScan(dbf::Table& t, const dbf::Date& from, const dbf::Date& to);
// The same through the table's one-thread row reading and the typed API (date()).
size_t oneThreadTypedScan(dbf::Table& t, const dbf::Date& from, const dbf::Date& to);

// A plain copy of the discharge table of `rows` rows, written in one go, so that every
// reader of a side-by-side comparison finds the same file in the same page-cache layout.
std::string dischargesCopy(size_t rows);

// Discharges of 2025 counted by service and sex through the typed parallel scan (0
// threads: as many as the scan takes); the number of groups and of rows counted.
struct GroupCount {
    size_t groups = 0, counted = 0;
    unsigned threads = 0;
};
GroupCount yearServiceSex(dbf::Table& t, unsigned threads = 0);

// Copies a file over another, flushed to disk when asked (as a rewrite flushes what it writes).
void copyFile(const std::string& from, const std::string& to, bool flush);

}  // namespace bench
