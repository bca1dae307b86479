/*
 * Keeps the shared tables open in numbered slots and decides which file, alias and index each one
 * gets. opendbf maps a name to its slot and goes through one of the lettered variants to open,
 * which checks the name, empties the slot, makes it current and stores the new table. Names and
 * aliases are stored in lower case, and lookups lower their argument to match. openOwn bypasses
 * the slots and leaves the current one unchanged.
 */
#include "core/tables.h"

#include <algorithm>
#include <cctype>

#include "core/text.h"
#include "dbf/files.h"

namespace core {
namespace {

// The cast to unsigned char matters because tolower is undefined for negative values other than
// EOF, which accented bytes can be.
std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Ties a table to its fixed slot; indexed decides whether opendbf uses opendbf_a or opendbf_c.
struct Known {
    const char* name;
    int slot;
    bool indexed;
};

const Known kKnown[] = {
    {"disa", 3, true},     {"red", 4, true},       {"microred", 5, true}, {"kabmesta", 6, true},
    {"dpto", 7, true},     {"prov", 8, true},      {"dist", 9, true},     {"transm", 10, false},
    {"capitulo", 11, true}, {"grupo", 12, true},   {"categori", 13, true}, {"cie10", 14, true},
    {"medicos", 16, true}, {"ups", 17, true},      {"profesio", 18, true}, {"etnias_grp", 19, true},
    {"financia", 20, true}, {"etnias", 21, true},  {"etareo", 22, true},  {"tipodoc", 23, false},
    {"tipoedad", 24, false}, {"cond_egre", 25, false}, {"oncologico", 26, false},
};

}  // namespace

// The returned reference is to static data, so it stays valid for the whole run. The order of the
// columns is the order of the key: a district is found by department, province and then district.
const std::vector<std::string>& indexKey(const std::string& table) {
    static const std::map<std::string, std::vector<std::string>> keys = {
        {"capitulo", {"cod_cap"}},
        {"grupo", {"cod_gru"}},
        {"categori", {"cod_cat"}},
        {"cie10", {"codigo"}},
        {"kabmesta", {"estcests"}},
        {"disa", {"cod_disa"}},
        {"red", {"cod_disa", "cod_red"}},
        {"microred", {"cod_disa", "cod_red", "cod_mic"}},
        {"ups", {"codups"}},
        {"dpto", {"cod_dpto"}},
        {"prov", {"cod_dpto", "cod_prov"}},
        {"dist", {"cod_dpto", "cod_prov", "cod_dist"}},
        {"financia", {"financia"}},
        {"etnias_grp", {"codgen"}},
        {"etnias", {"codetni"}},
        {"profesio", {"cod_prof"}},
        {"etareo", {"eta_cod"}},
        {"medicos", {"codpsal"}},
    };
    static const std::vector<std::string> none;
    auto it = keys.find(lower(table));
    return it == keys.end() ? none : it->second;
}

std::string TableSet::pathOf(const std::string& name) const { return data_ + lower(name) + ".dbf"; }

namespace {

// A table name is a plain file name of the data folder: no folder parts.
bool plainName(const std::string& n) {
    return !n.empty() && n.find('/') == std::string::npos && n.find('\\') == std::string::npos &&
           n.find("..") == std::string::npos;
}

}  // namespace

// The three-letter prefixes are tried first. A name such as "qor2024" opens in slot 1 as "ladata",
// so opening another of these tables closes the one before. Other names must equal an entry of
// kKnown in full.
bool TableSet::opendbf(const std::string& name) {
    std::string n = lower(trim(name));
    if (!plainName(n)) return false;
    static const char* recordPrefixes[] = {"qor", "cod", "for", "egr", "eme"};
    for (const char* p : recordPrefixes)
        if (n.compare(0, 3, p) == 0) return opendbf_d(1, n);
    for (const Known& k : kKnown)
        if (n == k.name) return k.indexed ? opendbf_a(k.slot, n) : opendbf_c(k.slot, n);
    return false;
}

bool TableSet::opendbf_a(int slot, const std::string& name) {
    open(slot, name, lower(name), dbf::Access::Shared, true);
    return true;
}

bool TableSet::opendbf_c(int slot, const std::string& name) {
    open(slot, name, lower(name), dbf::Access::Shared, false);
    return true;
}

bool TableSet::opendbf_d(int slot, const std::string& name) {
    open(slot, name, "ladata", dbf::Access::Shared, false);
    return true;
}

dbf::Table TableSet::openOwn(const std::string& name, dbf::Access access) const {
    if (!plainName(lower(trim(name))))
        throw dbf::Error(dbf::ErrorCode::BadValue, data_, "Nombre de tabla no válido: \"" + name + "\"");
    return dbf::Table::open(pathOf(trim(name)), access);
}

bool TableSet::exists(const std::string& name) const {
    return plainName(lower(trim(name))) && dbf::findNoCase(pathOf(trim(name))).has_value();
}

// The name is checked before anything changes, so a refused name leaves the slot and the current
// number as they were. If opening the file throws later, the slot is already empty and current,
// and current() returns nullptr.
TableSet::Slot& TableSet::open(int slot, const std::string& name, const std::string& alias, dbf::Access access,
                               bool withIndex) {
    if (!plainName(lower(trim(name))))
        throw dbf::Error(dbf::ErrorCode::BadValue, data_, "Nombre de tabla no válido: \"" + name + "\"");
    // The old entry must go first, because emplace does not replace an existing key.
    close(slot);
    current_ = slot;
    dbf::Table t = dbf::Table::open(pathOf(name), access);
    std::optional<dbf::Index> ix;
    if (withIndex && !indexKey(name).empty()) {
        // Swaps the four characters of ".dbf" for ".idx", so the index sits beside its table.
        std::string idx = t.path().substr(0, t.path().size() - 4) + ".idx";
        ix = dbf::Index::openOrBuild(t, idx, indexKey(name));
    }
    auto [it, _] = slots_.emplace(slot, Slot{lower(alias), lower(name), std::move(t), std::move(ix), {}});
    return it->second;
}

// The pointer stays valid while other slots open and close, as map entries do not move, but not
// after this slot is closed or reopened.
TableSet::Slot* TableSet::slot(int number) {
    auto it = slots_.find(number);
    return it == slots_.end() ? nullptr : &it->second;
}

// Slots are searched in number order, so the lowest one wins if two share an alias.
TableSet::Slot* TableSet::find(const std::string& alias) {
    std::string a = lower(alias);
    for (auto& [n, s] : slots_)
        if (s.alias == a) return &s;
    return nullptr;
}

TableSet::Slot* TableSet::current() { return slot(current_); }

std::string TableSet::currentPath() const {
    auto it = slots_.find(current_);
    return it == slots_.end() ? std::string() : it->second.table.path();
}

// Replaces the slot's content and makes it current, as open does, but with no index and no name
// check, since the table is already open.
TableSet::Slot& TableSet::adopt(int slot, const std::string& alias, const std::string& name, dbf::Table table) {
    close(slot);
    current_ = slot;
    auto [it, _] = slots_.emplace(slot, Slot{lower(alias), lower(name), std::move(table), std::nullopt, {}});
    return it->second;
}

// The current number is not changed, so after closing the current slot current() gives nullptr
// until that slot is filled or another is opened.
void TableSet::close(int slot) { slots_.erase(slot); }

void TableSet::closeTable(const std::string& name) {
    std::string n = lower(name);
    // erase returns the next entry, so the loop can go on after removing one.
    for (auto it = slots_.begin(); it != slots_.end();) it = it->second.name == n ? slots_.erase(it) : std::next(it);
}

void TableSet::closeAlias(const std::string& alias) {
    std::string a = lower(alias);
    for (auto it = slots_.begin(); it != slots_.end(); ++it)
        if (it->second.alias == a) {
            slots_.erase(it);
            return;
        }
}

void TableSet::closeAll() { slots_.clear(); }

// Compares table names, not aliases: a table held as "ladata" is found by its own name.
bool TableSet::isOpen(const std::string& name) const {
    std::string n = lower(name);
    return std::any_of(slots_.begin(), slots_.end(), [&](const auto& kv) { return kv.second.name == n; });
}

}  // namespace core
