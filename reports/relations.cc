#include "reports/relations.h"

#include "core/text.h"
#include "dbf/table.h"

namespace reports {

RelatedTable::RelatedTable(dbf::Table& table, const std::string& keyColumn) {
    const int key = table.fieldIndex(keyColumn);
    if (key < 0) throw dbf::Error(dbf::ErrorCode::NoSuchField, table.path(), "No existe el campo " + keyColumn);
    table.forEach([&](const dbf::RowView& r) {
        rows_.push_back(r.record());
        byKey_.try_emplace(core::rtrim(rows_.back()[key].text()), static_cast<int>(rows_.size() - 1));
    });
}

int RelatedTable::find(std::string_view key) const {
    auto it = byKey_.find(core::rtrimView(key));
    return it == byKey_.end() ? -1 : it->second;
}

int RelatedTable::findRaw(std::string_view raw, dbf::CodePage cp) const {
    raw = core::rtrimView(raw);
    // Codes are plain ASCII, the same bytes in every code page: no decoding, no allocation.
    for (char c : raw)
        if (static_cast<unsigned char>(c) >= 0x80) return find(dbf::decode(cp, raw));
    return find(raw);
}

Relations Relations::load(const core::TableSet& tables) {
    Relations r;
    auto read = [&](const char* name, const char* key) {
        dbf::Table t = tables.openOwn(name);
        return RelatedTable(t, key);
    };
    r.kabmesta = read("kabmesta", "estcests");
    r.medicos = read("medicos", "codpsal");
    r.etnias = read("etnias", "codetni");
    return r;
}

}  // namespace reports
