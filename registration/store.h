// Writes of an entry form on its record table: the duplicate test and the insert as one
// step under the table's append lock, the update of the row the form loaded and the
// delete of that row. A key map built once by one scan, and brought up to date from the
// rows appended since, keeps the duplicate test off a full scan.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/tables.h"
#include "registration/record.h"

namespace registration {

// A write that could not be done, with its message for the user.
class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Which columns a form's writes use.
struct StoreKeys {
    // The columns of the duplicate test: a new record is refused when a row holds them.
    std::vector<std::string> duplicate;
    // The columns by which an update and a delete find the loaded row (the duplicate
    // columns and maybe more).
    std::vector<std::string> address;
    // The columns an update leaves as stored.
    std::vector<std::string> kept;
    // The columns the form writes; empty: every column of the layout. `fechareg` and
    // `estado` are always written.
    std::vector<std::string> written;

    // The layout's key for all three, every column written.
    static StoreKeys of(const core::RecordLayout& layout);
};

class RecordStore {
public:
    RecordStore(core::TableSet& tables, const core::RecordLayout& layout, StoreKeys keys);
    RecordStore(core::TableSet& tables, const core::RecordLayout& layout)
        : RecordStore(tables, layout, StoreKeys::of(layout)) {}

    // The record table in the shared set, opened there when it is not.
    dbf::Table& table();
    const StoreKeys& keys() const { return keys_; }
    // Builds the key map now, so the first save does not pay for it.
    void warm() { catchUp(table()); }

    // Live rows holding the record's values in the duplicate-test columns.
    std::vector<size_t> rowsWithKey(const Record& r);
    size_t countKey(const Record& r) { return rowsWithKey(r).size(); }

    // Inserts with `estado` 1 and `fechareg` the given time unless the duplicate test
    // finds the record's key stored; false (nothing written) when it does.
    bool insertIfNew(const Record& r, const dbf::DateTime& now);
    // Rewrites the row that `loaded` addresses: every written column but the kept ones
    // from `r`, `fechareg` and `estado` 2; the other columns stay as stored. Throws
    // StoreError when no row has the loaded key.
    size_t update(const Record& r, const Record& loaded, const dbf::DateTime& now);
    // Marks deleted the one row with the loaded key, document and first diagnosis.
    // Throws StoreError when there is none or more than one.
    void remove(const Record& loaded);

    // Puts each write on disk before the write returns, so a form that then reports the
    // save reports a record that is there; tests watch it.
    std::function<void(dbf::Table&)> flush = [](dbf::Table& t) { t.flush(); };

private:
    core::TableSet& tables_;
    const core::RecordLayout& layout_;
    StoreKeys keys_;
    // (hash of the stored key, row) sorted by hash, and the rows appended since, unsorted.
    std::vector<std::pair<uint64_t, uint32_t>> sorted_, tail_;
    size_t known_ = 0;        // rows the map has seen
    dbf::Stamp stamp_{};      // of the table when the map was last brought up to date
    const dbf::Table* mapped_ = nullptr;
    std::vector<int> cols_;   // the duplicate-test columns in the table

    std::optional<uint64_t> hashOf(dbf::Table& t, const Record& r) const;
    void catchUp(dbf::Table& t);
    bool rowHas(dbf::Table& t, size_t recno, const Record& r, const std::vector<std::string>& columns);
    std::vector<size_t> rowsAddressed(const Record& loaded);
};

}  // namespace registration
