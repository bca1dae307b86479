// A read-only copy of a catalogue's live rows, in stored order, taken when a look-up
// opens. Rows are kept as the table stores them, so a search compares bytes and only
// the rows shown are ever decoded.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/tables.h"
#include "dbf/table.h"

namespace lookups {

class Snapshot {
public:
    Snapshot() = default;
    static Snapshot of(dbf::Table& table, std::string name);
    // The catalogue as the open set holds it under its name; when it is not open there,
    // or when `ownHandle`, read through a read-only handle of its own, so the set and
    // the tables the open forms use stay as they were.
    static Snapshot of(core::TableSet& tables, const std::string& name, bool ownHandle);

    const std::string& table() const { return name_; }
    size_t size() const { return rowLength_ ? bytes_.size() / rowLength_ : 0; }

    int column(std::string_view name) const;    // -1 when missing
    int require(std::string_view name) const;   // throws when missing
    std::string_view raw(size_t row, int col) const {
        const Span& c = spans_[static_cast<size_t>(col)];
        return {bytes_.data() + row * rowLength_ + c.offset, c.length};
    }
    // Stored bytes of several columns, one after another.
    std::string_view joined(size_t row, const std::vector<int>& cols, std::string& scratch) const;
    dbf::Value value(size_t row, int col) const;
    // The value as text, full width: decoded text, or a number or date as shown.
    std::string text(size_t row, int col) const;

    // A program text in the table's code page; nullopt when the code page cannot hold it
    // (then no stored value can equal or contain it).
    std::optional<std::string> encode(std::string_view utf8) const;
    std::string decode(std::string_view bytes) const;

private:
    std::string name_;
    std::shared_ptr<const dbf::Schema> schema_;
    struct Span {
        size_t offset, length;
    };
    std::vector<Span> spans_;   // each column's place in a row
    std::string bytes_;
    size_t rowLength_ = 0;
};

}  // namespace lookups
