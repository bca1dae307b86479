// The one set of open tables that all windows share: numbered slots, each holding a
// table under an alias, one of them current. Opening into a slot closes what it held.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dbf/index.h"
#include "dbf/table.h"

namespace core {

// Key columns of the index file a table has, or empty when it has none.
const std::vector<std::string>& indexKey(const std::string& table);

class TableSet {
public:
    explicit TableSet(std::string dataFolder) : data_(std::move(dataFolder)) {}

    struct Slot {
        std::string alias;
        std::string name;
        dbf::Table table;
        std::optional<dbf::Index> index;
        // A record filter set on the slot; readers that honour it skip rows it refuses.
        std::function<bool(const dbf::RowView&)> filter;
    };

    const std::string& dataFolder() const { return data_; }
    std::string pathOf(const std::string& name) const;   // data folder + name + ".dbf"

    // `opendbf`: opens a known table in its fixed slot; false for a name it does not know.
    bool opendbf(const std::string& name);
    // Opens shared with the table's index file attached.
    bool opendbf_a(int slot, const std::string& name);
    // Opens shared without an index.
    bool opendbf_c(int slot, const std::string& name);
    // Opens shared under the alias "ladata".
    bool opendbf_d(int slot, const std::string& name);

    // A handle of the caller's own on a table of the data folder, outside the slots, so
    // what other windows hold open stays untouched. Throws for a missing table or a name
    // with folder parts.
    dbf::Table openOwn(const std::string& name, dbf::Access access = dbf::Access::ReadOnly) const;
    // The table's file is in the data folder (letter case ignored).
    bool exists(const std::string& name) const;

    // Opens a table of the data folder in a slot; an index file is attached when asked.
    Slot& open(int slot, const std::string& name, const std::string& alias,
               dbf::Access access = dbf::Access::Shared, bool withIndex = false);
    // The table in a slot or under an alias; nullptr when none.
    Slot* slot(int number);
    Slot* find(const std::string& alias);
    Slot* current();
    int currentSlot() const { return current_; }
    // Full path of the table in the current slot, "" when none (for error reports).
    std::string currentPath() const;

    // Puts a table opened elsewhere (outside the data folder) into a slot.
    Slot& adopt(int slot, const std::string& alias, const std::string& name, dbf::Table table);
    void close(int slot);
    // Closes every slot that holds this table.
    void closeTable(const std::string& name);
    // Closes the slot that holds a table under this alias, if any.
    void closeAlias(const std::string& alias);
    void closeAll();
    bool isOpen(const std::string& name) const;   // any slot holds this table
    size_t openCount() const { return slots_.size(); }

private:
    std::string data_;
    std::map<int, Slot> slots_;
    int current_ = 1;
};

}  // namespace core
