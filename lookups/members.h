// The family of look-up windows as data: for each member its caption and columns, the
// catalogue it lists, the rows listed at opening and by "Buscar" with and without a
// text, the columns a text is searched in, and the fields of its reply.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "lookups/env.h"
#include "lookups/snapshot.h"

namespace lookups {

// A row test made for one snapshot and one mode, with its columns and values resolved
// once, so a list over a large catalogue costs one call per row.
using RowTest = std::function<bool(size_t row)>;
// An empty Condition lets every row through.
using Condition = std::function<RowTest(const Snapshot&, const Env&)>;

struct Column {
    std::string header;
    std::vector<std::string> fields;   // shown one after another
    bool lowerCase = false;
};

struct View {
    std::string caption;
    std::vector<Column> columns;
};

struct Member {
    std::string name;    // the window's name
    std::string table;   // its catalogue
    // Reads its table through a handle of its own instead of the open set's.
    bool ownHandle = false;
    std::function<View(const Env&)> view;
    Condition opening;       // the list at opening
    Condition emptySearch;   // "Buscar" with an empty text
    Condition textSearch;    // the member's own condition beside the text
    bool oneBase = false;    // all three are one and the same condition
    std::vector<std::string> codeSearch;   // joined; empty when the code is not searched
    std::string descSearch;
    std::vector<std::string> reply;        // "" stands for an empty field
    bool returnsReply = true;   // a list window builds its reply but hands back nothing
    bool showsSelect = true;
    bool centred = true;
};

const std::vector<Member>& members();
// Throws std::out_of_range for a name that is no member.
const Member& member(std::string_view name);

}  // namespace lookups
