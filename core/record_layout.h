// The one description of each record table: its columns with their kinds and widths in
// their fixed order (the order of the insert, of the maintenance rewrite and of the
// exchange files), its key and the column that places a row in a month. Every user of
// a record table's layout takes it from here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dbf/field.h"

namespace core {

enum class ColumnKind { Text, Number, Date, DateTime };

struct Column {
    std::string name;
    ColumnKind kind;
    int width = 0;      // characters of a text, digits of a number; dates have theirs
    int decimals = 0;
};

class RecordLayout {
public:
    RecordLayout(std::string table, std::vector<Column> columns, std::vector<std::string> key,
                 std::string monthColumn);

    // The table's name in the data folder.
    const std::string& table() const { return table_; }
    const std::vector<Column>& columns() const { return columns_; }
    size_t size() const { return columns_.size(); }
    std::vector<std::string> names() const;

    // Letter case ignored; -1 for a name that is not one of its columns.
    int indexOf(std::string_view name) const;
    bool has(std::string_view name) const { return indexOf(name) >= 0; }
    // Throws std::out_of_range for a name that is not one of its columns.
    const Column& column(std::string_view name) const;

    // The columns that tell one record from another, in the order they are compared.
    const std::vector<std::string>& key() const { return key_; }
    // The date whose year and month are the month of a row (exchange, reports).
    const std::string& monthColumn() const { return month_; }

    // The table's fields, to create it or to compare a table with the layout.
    std::vector<dbf::Field> fields() const;
    static dbf::Field field(const Column& c);

private:
    std::string table_;
    std::vector<Column> columns_;
    std::vector<std::string> key_;
    std::string month_;
};

namespace layouts {

// `egresos`: 48 columns; key renipress + numhc + fecing.
const RecordLayout& egresos();
// `emergencias`: 57 columns; key renipress + numhc + fecate + horate.
const RecordLayout& emergencias();
// `egresos` before the schema upgrade: 49 columns, `pf_codpsal` right after `prof_parto`.
const RecordLayout& egresosOlder();
// The layout of a record table by its name (`egresos`, `emergencias`); nullptr otherwise.
const RecordLayout* find(std::string_view table);

}  // namespace layouts
}  // namespace core
