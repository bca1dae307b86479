// One open look-up window without its widgets: the list over the member's snapshot, the
// search of "Buscar", the current row and the reply of "Seleccionar".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lookups/env.h"
#include "lookups/members.h"
#include "lookups/reply.h"
#include "lookups/snapshot.h"

namespace lookups {

class Lookup {
public:
    // Applies the member's opening list; throws when the catalogue lacks a column the
    // member needs.
    Lookup(const Member& member, Snapshot snapshot, Env env);

    const Member& member() const { return *member_; }
    const std::string& caption() const { return view_.caption; }
    const std::vector<Column>& columns() const { return view_.columns; }

    size_t rowCount() const { return listed_.size(); }
    // What the grid shows in a cell: the columns' values one after another, without
    // trailing blanks.
    std::string cell(size_t row, size_t column) const;

    // "Buscar": the box's text, trimmed, searched as an exact-case substring of the
    // code or description columns within the member's search condition. The first row
    // listed becomes current.
    void search(std::string_view boxText);
    const std::string& cfilter() const { return cfilter_; }

    // "Seleccionar" is enabled only while a row is listed: a choice from an empty list
    // would hand back blank codes.
    bool canChoose() const { return !listed_.empty(); }
    size_t current() const { return current_; }
    void setCurrent(size_t row);

    // The reply of the current row; empty when nothing is listed, and always for a list
    // window, which hands nothing back.
    Reply choose() const;

    // What the search box holds once typed: capitals, at most 12 characters.
    static std::string boxText(std::string_view typed);

private:
    std::vector<uint32_t> rowsPassing(const Condition& c) const;
    bool contains(uint32_t row, std::string_view text, std::string& scratch) const;

    const Member* member_;
    Snapshot snap_;
    Env env_;
    View view_;
    std::vector<std::vector<int>> shown_;   // columns of each grid column
    std::vector<int> code_;
    int desc_ = -1;
    std::vector<int> reply_;                // -1: an empty field
    // The search lists' conditions are evaluated at the first search that needs them.
    std::optional<std::vector<uint32_t>> emptyBase_, textBase_;
    std::vector<uint32_t> listed_;
    size_t current_ = 0;
    std::string cfilter_;
};

// Lower case of Spanish text in UTF-8, for the columns a grid shows in lower case.
std::string lower(std::string_view s);

}  // namespace lookups
