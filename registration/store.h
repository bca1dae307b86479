// Writes of the discharge form on `egresos`: the duplicate test and the insert as one
// step under the table's append lock, the update by the record's key and the delete of
// the row that was loaded. A key map built once by one scan, and brought up to date
// from the rows appended since, keeps the duplicate test off a full scan.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/tables.h"
#include "registration/discharge.h"

namespace registration {

// A write that could not be done, with its message for the user.
class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class DischargeStore {
public:
    explicit DischargeStore(core::TableSet& tables) : tables_(tables) {}

    dbf::Table& table();
    // Builds the key map now, so the first save does not pay for it.
    void warm() { catchUp(table()); }

    // Live rows holding this establishment, clinical record and admission date.
    std::vector<size_t> rowsWithKey(const std::string& renipress, const std::string& numhc, const dbf::Date& fecing);
    size_t countKey(const std::string& renipress, const std::string& numhc, const dbf::Date& fecing) {
        return rowsWithKey(renipress, numhc, fecing).size();
    }

    // Inserts with `estado` 1 and `fechareg` the given time unless the key is already
    // stored; false (nothing written) when it is.
    // `pf_codpsal`, when given, is written too (the older form's attending professional).
    bool insertIfNew(const DischargeRecord& r, const dbf::DateTime& now,
                     const std::optional<std::string>& pf_codpsal = std::nullopt);
    // Rewrites the rows with the record's key: the other 45 columns, `fechareg` and
    // `estado` 2. Throws StoreError when no row has the key.
    size_t update(const DischargeRecord& r, const dbf::DateTime& now,
                  const std::optional<std::string>& pf_codpsal = std::nullopt);
    // Marks deleted the one row equal to the loaded record in its key, document and
    // first diagnosis. Throws StoreError when there is none or more than one.
    void remove(const DischargeRecord& loaded);

    // Puts each write on disk before the write returns, so a form that then reports the
    // save reports a record that is there; tests watch it.
    std::function<void(dbf::Table&)> flush = [](dbf::Table& t) { t.flush(); };

private:
    core::TableSet& tables_;
    // (hash of the stored key, row) sorted by hash, and the rows appended since, unsorted.
    std::vector<std::pair<uint64_t, uint32_t>> sorted_, tail_;
    size_t known_ = 0;        // rows the map has seen
    dbf::Stamp stamp_{};      // of the table when the map was last brought up to date
    const dbf::Table* mapped_ = nullptr;
    int col_[3] = {-1, -1, -1};

    std::optional<uint64_t> hashOf(dbf::Table& t, const std::string& renipress, const std::string& numhc,
                                   const dbf::Date& fecing) const;
    void catchUp(dbf::Table& t);
    bool rowHasKey(dbf::Table& t, size_t recno, const std::string& renipress, const std::string& numhc,
                   const dbf::Date& fecing);
};

}  // namespace registration
