// One record of a record table as the forms hold it (a discharge, an emergency
// attention): a value of its column's kind for every column of the table's layout,
// mapped to and from a stored row in this one place. A form's record buffer is such a
// record; `BufferNames` gives its columns the names of the buffer variables.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/record_layout.h"
#include "dbf/record.h"
#include "dbf/table.h"
#include "dbf/value.h"

namespace registration {

class Record {
public:
    // Every text empty, every number 0, every date empty.
    explicit Record(const core::RecordLayout& layout);

    const core::RecordLayout& layout() const { return *layout_; }
    bool has(std::string_view column) const { return layout_->has(column); }

    // Throw std::out_of_range for a column the layout lacks.
    const dbf::Value& value(std::string_view column) const;
    const std::string& text(std::string_view column) const { return value(column).text(); }
    double number(std::string_view column) const { return value(column).number(); }
    dbf::Date date(std::string_view column) const { return value(column).date(); }
    dbf::DateTime dateTime(std::string_view column) const { return value(column).dateTime(); }
    // Takes the value as its column's kind: a null or a value of another kind becomes
    // the kind's empty value, a date-time given for a date keeps its day.
    void set(std::string_view column, const dbf::Value& v);
    void clear();

    // A stored row as a record: the columns the row has; the others keep their values.
    void readRow(const dbf::Record& row, const std::vector<std::string>& skip = {});
    static Record fromRow(const core::RecordLayout& layout, const dbf::Record& row);
    // Writes the given columns (all of the layout when empty) into a row of a table,
    // those the table has.
    void writeRow(dbf::Record& row, const std::vector<std::string>& columns = {}) const;
    dbf::Record toRow(const dbf::Table& table, const std::vector<std::string>& columns = {}) const;

    bool operator==(const Record& o) const { return layout_ == o.layout_ && values_ == o.values_; }

private:
    const core::RecordLayout* layout_;
    std::vector<dbf::Value> values_;
    size_t at(std::string_view column) const;
};

// The buffer variables of a form: the column name behind a letter by the column's kind
// ("c", "n", "d" for the discharge buffer; "ec", "en", "ed" for the emergency buffer),
// except the columns it lists.
struct BufferNames {
    std::string text, number, date;
    std::vector<std::pair<std::string, std::string>> exceptions;   // column, variable ("" for none)

    // "" for a column no variable holds.
    std::string variableOf(const core::RecordLayout& layout, std::string_view column) const;
    // The column of a variable (letter case ignored); "" when it is none.
    std::string columnOf(const core::RecordLayout& layout, std::string_view variable) const;
    // Stores a value given as text, as a look-up hands it: numbers and dd-mm-yyyy dates
    // are read; false for an unknown variable or a value of the wrong kind.
    bool set(Record& buffer, std::string_view variable, const std::string& text) const;
};

// `cRenipress`, `ctedad`, `dfecpar`, `cpf_codpsal`; `estado` is the form's `n_estado`.
const BufferNames& dischargeNames();
// `ecrenipress`, `ectedad`, `ecubig_proc`, `ecsitocurr`, `ecocoddia1`, `eprioridad`...
const BufferNames& emergencyNames();

}  // namespace registration
