// The tables a report source relates every record to, read once per run: the
// establishment master by `estcests`, the professionals by `codpsal` and the
// ethnicities by `codetni`. A key gives the first stored row that holds it, as a seek
// on the table's index would.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/tables.h"
#include "dbf/record.h"

namespace reports {

class RelatedTable {
public:
    RelatedTable() = default;
    // Every live row of the table, keyed by the column; throws for a missing table or column.
    RelatedTable(dbf::Table& table, const std::string& keyColumn);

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
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::vector<dbf::Record> rows_;
    std::unordered_map<std::string, int, Hash, std::equal_to<>> byKey_;
};

struct Relations {
    RelatedTable kabmesta;   // by `estcests`
    RelatedTable medicos;    // by `codpsal`
    RelatedTable etnias;     // by `codetni`

    // Reads the three tables of the data folder through handles of their own.
    static Relations load(const core::TableSet& tables);
};

}  // namespace reports
