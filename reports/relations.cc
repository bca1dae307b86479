#include "reports/relations.h"

#include <cstring>

#include "core/text.h"
#include "dbf/table.h"

namespace reports {

namespace {

struct Packed {
    uint64_t lo = 0, hi = 0;
};

// A key of at most 16 bytes as two words, zero-padded.
Packed pack(std::string_view key) {
    char b[16] = {};
    std::memcpy(b, key.data(), key.size());
    Packed p;
    std::memcpy(&p.lo, b, 8);
    std::memcpy(&p.hi, b + 8, 8);
    return p;
}

uint64_t hash(const Packed& p, size_t length) {
    uint64_t h = (p.lo ^ (length * 0x9E3779B97F4A7C15ull)) * 0xFF51AFD7ED558CCDull;
    h = (h ^ (h >> 32) ^ p.hi) * 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 29);
}

}  // namespace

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
    size_t size = 16;
    while (size < 2 * rows_.size()) size *= 2;
    slots_.assign(size, Slot{});
    mask_ = size - 1;
    for (size_t i = 0; i < rows_.size(); ++i) {
        const std::string& k = keys[i];
        if (k.size() > 16) {
            long_.try_emplace(k, static_cast<int>(i));   // a later row of a key never answers
            continue;
        }
        Packed p = pack(k);
        size_t s = hash(p, k.size()) & mask_;
        while (slots_[s].length >= 0 && !(slots_[s].lo == p.lo && slots_[s].hi == p.hi &&
                                          slots_[s].length == static_cast<int32_t>(k.size())))
            s = (s + 1) & mask_;
        if (slots_[s].length >= 0) continue;
        slots_[s] = Slot{p.lo, p.hi, static_cast<int32_t>(k.size()), static_cast<int32_t>(i)};
    }
}

int RelatedTable::find(std::string_view key) const {
    key = core::rtrimView(key);
    if (key.size() > 16) {
        auto it = long_.find(key);
        return it == long_.end() ? -1 : it->second;
    }
    if (slots_.empty()) return -1;
    const Packed p = pack(key);
    const int32_t length = static_cast<int32_t>(key.size());
    for (size_t s = hash(p, key.size()) & mask_;; s = (s + 1) & mask_) {
        const Slot& slot = slots_[s];
        if (slot.length < 0) return -1;
        if (slot.lo == p.lo && slot.hi == p.hi && slot.length == length) return slot.row;
    }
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
