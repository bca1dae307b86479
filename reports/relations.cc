#include "reports/relations.h"

#include "core/text.h"
#include "dbf/table.h"

namespace reports {

RelatedTable::RelatedTable(dbf::Table& table, const std::string& keyColumn) {
    const int key = table.fieldIndex(keyColumn);
    if (key < 0) throw dbf::Error(dbf::ErrorCode::NoSuchField, table.path(), "No existe el campo " + keyColumn);
    // A number key (a personnel post) is looked up by its digits, without the blanks
    // that align it.
    const dbf::FieldType type = table.fields()[static_cast<size_t>(key)].type;
    const bool number = type == dbf::FieldType::Numeric || type == dbf::FieldType::Float;
    std::vector<std::string> keys;
    table.forEach([&](const dbf::RowView& r) {
        rows_.push_back(r.record());
        keys.push_back(number ? core::trim(r.raw(key)) : core::rtrim(rows_.back()[key].text()));
    });
    for (size_t i = 0; i < rows_.size(); ++i) {
        const std::string& k = keys[i];
        // A later row of a key never answers.
        if (k.size() > ShortKeys::kLongest) long_.try_emplace(k, static_cast<int>(i));
        else short_.add(k, static_cast<int>(i));
    }
}

int RelatedTable::find(std::string_view key) const {
    key = core::rtrimView(key);
    if (key.size() > ShortKeys::kLongest) {
        auto it = long_.find(key);
        return it == long_.end() ? -1 : it->second;
    }
    return short_.find(key);
}

int RelatedTable::findRaw(std::string_view raw, dbf::CodePage cp) const {
    // Codes are plain ASCII, the same bytes in every code page: no decoding, no allocation.
    for (char c : raw)
        if (static_cast<unsigned char>(c) >= 0x80) return find(dbf::decode(cp, raw));
    return find(raw);
}

RelatedTable RelatedTable::read(const core::TableSet& tables, const std::string& name, const std::string& keyColumn) {
    dbf::Table t = tables.openOwn(name);
    return RelatedTable(t, keyColumn);
}

Relations Relations::load(const core::TableSet& tables) {
    Relations r = loadMaster(tables);
    r.medicos = RelatedTable::read(tables, "medicos", "codpsal");
    r.etnias = RelatedTable::read(tables, "etnias", "codetni");
    return r;
}

Relations Relations::loadMaster(const core::TableSet& tables) {
    Relations r;
    r.kabmesta = RelatedTable::read(tables, "kabmesta", "estcests");
    return r;
}

}  // namespace reports
