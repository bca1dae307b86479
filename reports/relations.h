// The tables a report source relates every record to, read once per run: the
// establishment master by `estcests`, the professionals by `codpsal` and the
// ethnicities by `codetni`. A key gives the first stored row that holds it, as a seek
// on the table's index would.
#pragma once

#include <string>
#include <string_view>
#include <map>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/tables.h"
#include "dbf/record.h"
#include "reports/short_keys.h"

namespace reports {

class RelatedTable {
public:
    RelatedTable() = default;
    // Every live row of the table, keyed by the column (a number column by its digits);
    // throws for a missing table or column.
    RelatedTable(dbf::Table& table, const std::string& keyColumn);
    // The same for a table of the data folder, read through a handle of its own.
    static RelatedTable read(const core::TableSet& tables, const std::string& name, const std::string& keyColumn);

    size_t size() const { return rows_.size(); }
    const dbf::Record& row(size_t i) const { return rows_[i]; }
    // The row whose key equals (trailing blanks ignored on both sides), -1 when none.
    int find(std::string_view key) const;
    // The same for a key as stored in a record table of the given code page.
    int findRaw(std::string_view raw, dbf::CodePage cp) const;
    const dbf::Record* get(std::string_view key) const {
        int i = find(key);
        return i < 0 ? nullptr : &rows_[i];
    }

private:
    std::vector<dbf::Record> rows_;
    // Each distinct key with its first row: codes, which are short, packed into words (a
    // report pass looks up two or three keys of every record); longer keys in a map.
    ShortKeys short_;
    std::map<std::string, int, std::less<>> long_;
};

// Runs each step on a thread of its own and waits for them all (reading related tables,
// which wait for the disk and the decoding); throws what the first step in their order
// that failed threw.
void allAtOnce(const std::vector<std::function<void()>>& steps);

struct Relations {
    RelatedTable kabmesta;   // by `estcests`
    RelatedTable medicos;    // by `codpsal`
    RelatedTable etnias;     // by `codetni`

    // Reads the three tables of the data folder through handles of their own.
    static Relations load(const core::TableSet& tables);
    // The establishment master alone (a table without professionals or ethnicities).
    static Relations loadMaster(const core::TableSet& tables);
};

}  // namespace reports
