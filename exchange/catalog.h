// A catalogue table read once into memory for a whole-table pass: its live rows found
// by a key of one or more columns, compared as the system compares codes (trailing
// blanks aside; a prefix never matches), each key giving the first row that holds it.
// The table is read on a handle of its own and closed again, so the one set of open
// tables that the windows share is never touched.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/context.h"
#include "dbf/table.h"

namespace exchange {

// A table of the data folder, found without regard to letter case, opened read-only on
// its own handle. Throws dbf::Error naming the file when it is missing.
dbf::Table openOwn(const core::Context& ctx, const std::string& table);

class Catalog {
public:
    struct Definition {
        std::string table;
        std::vector<std::string> key;      // key columns, in order
        std::vector<std::string> values;   // columns kept of each row, as text
        // Rows taken; all live rows when empty.
        std::function<bool(const dbf::RowView&)> keep;
        // Key parts compared without blanks at either end (both sides), not only trailing.
        bool trimmed = false;
    };

    Catalog(const core::Context& ctx, Definition definition);

    // The key of one row to look for, built part by part in key-column order from the
    // stored bytes of the record's fields (codes are plain ASCII in every code page).
    class Key {
    public:
        explicit Key(const Catalog& c) : trimmed_(c.definition_.trimmed) {}
        Key& part(std::string_view stored);
        const std::string& text() const { return text_; }
        void clear() { text_.clear(); }

    private:
        bool trimmed_;
        std::string text_;
    };

    bool has(const Key& k) const { return rows_.count(k.text()) > 0; }
    // The kept columns of the first row with that key (decoded, trailing blanks removed),
    // or nullptr.
    const std::vector<std::string>* find(const Key& k) const;
    // Where a kept column is in what find() gives.
    size_t valueIndex(std::string_view column) const;
    size_t size() const { return rows_.size(); }
    const std::string& table() const { return definition_.table; }
    // Widths of the kept columns in the table, in the order of `values`.
    const std::vector<dbf::Field>& valueFields() const { return valueFields_; }

private:
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    Definition definition_;
    std::vector<dbf::Field> valueFields_;
    std::unordered_map<std::string, std::vector<std::string>, Hash, std::equal_to<>> rows_;
};

}  // namespace exchange
