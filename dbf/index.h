// A single-key index over one column or a concatenation of columns. Index files are
// derived data: one whose stamp does not match its table is rebuilt, never trusted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/table.h"

namespace dbf {

class Index {
public:
    // Builds the index in memory from the table's live rows.
    static Index build(Table& table, std::vector<std::string> keyFields);
    // Loads the index file when it matches the table; otherwise builds it and
    // writes the file afresh (a read-only folder just keeps it in memory).
    static Index openOrBuild(Table& table, const std::string& idxPath, std::vector<std::string> keyFields);

    // Writes the index file, replacing any earlier one.
    void save(const std::string& idxPath) const;

    const std::vector<std::string>& keyFields() const { return keyFields_; }
    size_t keyLength() const { return keyLength_; }
    size_t size() const { return recnos_.size(); }

    // Rebuilds when the table changed since the index was made. Seeks call it.
    void refresh(Table& table);

    // Encodes key values (one per key field, in order) the way the index stores them.
    std::string key(Table& table, const std::vector<Value>& parts) const;

    // First live row, in index order, whose key equals the given one exactly
    // (trailing blanks ignored; a shorter key is padded, never a prefix match).
    std::optional<size_t> seek(Table& table, const std::vector<Value>& parts);
    // Every live row whose key equals, in index order.
    std::vector<size_t> seekAll(Table& table, const std::vector<Value>& parts);
    // Rows whose key starts with the given text (for search-as-you-type lists).
    std::vector<size_t> prefix(Table& table, std::string_view utf8Prefix);
    // Every live row in key order.
    std::vector<size_t> ordered(Table& table);

private:
    std::vector<std::string> keyFields_;
    size_t keyLength_ = 0;
    Stamp stamp_;
    std::string keys_;              // keyLength_ bytes per entry, sorted
    std::vector<uint32_t> recnos_;  // parallel to keys_

    std::pair<size_t, size_t> range(std::string_view key) const;
    bool inOrder() const;
};

}  // namespace dbf
