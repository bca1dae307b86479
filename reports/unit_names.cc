/*
 * Reads one unit table into a map from unit key to name, so a lookup needs no further access to
 * the table. The constructor picks the table by level, resolves its fields and fills the map;
 * find() then searches it with the same trimming of trailing blanks that the keys got.
 */
#include "reports/unit_names.h"

#include <vector>

#include "core/text.h"
#include "dbf/error.h"
#include "dbf/table.h"

namespace reports {

UnitNames::UnitNames(const core::TableSet& tables, int level) {
    struct Table {
        const char* name;
        std::vector<const char*> key;
        const char* description;
    };
    static const std::map<int, Table> tablesOf = {
        {4, {"disa", {"cod_disa"}, "desc_disa"}},
        {3, {"red", {"cod_disa", "cod_red"}, "desc_red"}},
        {2, {"microred", {"cod_disa", "cod_red", "cod_mic"}, "desc_mic"}},
        {6, {"dpto", {"cod_dpto"}, "desc_dpto"}},
        {7, {"prov", {"cod_dpto", "cod_prov"}, "desc_prov"}},
        {8, {"dist", {"cod_dpto", "cod_prov", "cod_dist"}, "desc_dist"}},
    };
    auto it = tablesOf.find(level);
    if (it == tablesOf.end()) return;
    dbf::Table t = tables.openOwn(it->second.name);
    std::vector<int> key;
    for (const char* k : it->second.key) key.push_back(t.schema()->index(k));
    const int description = t.schema()->index(it->second.description);
    for (int k : key)
        if (k < 0 || description < 0)
            throw dbf::Error(dbf::ErrorCode::NoSuchField, t.path(),
                             std::string("La tabla ") + it->second.name + " no tiene sus campos de código y nombre");
    t.forEach([&](const dbf::RowView& r) {
        std::string k;
        // Only the end of the joined key is trimmed, so blanks between codes stay, and callers
        // must join in this same order: cod_dpto, cod_prov, cod_dist for a district.
        for (int f : key) k += r.text(f);
        names_.try_emplace(core::rtrim(k), core::rtrim(r.text(description)));
    });
}

const std::string* UnitNames::find(const std::string& key) const {
    auto it = names_.find(core::rtrimView(key));
    return it == names_.end() ? nullptr : &it->second;
}

}  // namespace reports
