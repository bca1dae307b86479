// The names of the administrative and geographic units from their own tables: `disa`,
// `red`, `microred`, `dpto`, `prov` and `dist`, each unit key (its codes joined as
// stored) with the name of its first row, as a seek on the table's index finds it.
#pragma once

#include <map>
#include <string>

#include "core/tables.h"

namespace reports {

class UnitNames {
public:
    UnitNames() = default;
    // The names of a level of unit (numbered like the scope levels); none for a level
    // without a table of its own (the establishments and the whole scope). Throws
    // dbf::Error for a missing table or one without its code and name fields.
    UnitNames(const core::TableSet& tables, int level);

    // The name of a unit key without its trailing blanks; nothing when no row has it.
    const std::string* find(const std::string& key) const;

private:
    std::map<std::string, std::string, std::less<>> names_;
};

}  // namespace reports
