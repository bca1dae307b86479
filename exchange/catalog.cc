/*
 * Loads chosen columns of a table into a hash map and answers lookups by a composite key. The
 * constructor resolves the column names and scans the table once; later lookups work on memory
 * alone. Stored rows and searches both build their keys through Key::part, so both sides are
 * stripped alike, and a caller must add the parts in the order of the definition's key columns.
 */
#include "exchange/catalog.h"

#include "core/text.h"
#include "dbf/files.h"

namespace exchange {
namespace {

int columnOf(const dbf::Table& t, const std::string& name) {
    int i = t.fieldIndex(name);
    if (i < 0) throw dbf::Error(dbf::ErrorCode::NoSuchField, t.path(), "No existe el campo " + name);
    return i;
}

std::string_view stripped(std::string_view s, bool leading) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
    if (leading)
        while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    return s;
}

}  // namespace

dbf::Table openOwn(const core::Context& ctx, const std::string& table) {
    const std::string path = ctx.tables.pathOf(table);
    return dbf::Table::open(dbf::findNoCase(path).value_or(path), dbf::Access::ReadOnly);
}

Catalog::Key& Catalog::Key::part(std::string_view stored) {
    text_ += stripped(stored, trimmed_);
    // The separator closes each part, so "1" with "23" and "12" with "3" give different keys.
    text_ += '\x1f';
    return *this;
}

Catalog::Catalog(const core::Context& ctx, Definition definition) : definition_(std::move(definition)) {
    dbf::Table t = openOwn(ctx, definition_.table);
    std::vector<int> key, values;
    for (const std::string& k : definition_.key) key.push_back(columnOf(t, k));
    for (const std::string& v : definition_.values) {
        values.push_back(columnOf(t, v));
        valueFields_.push_back(t.fields()[values.back()]);
    }
    // Key reads the trimmed flag from definition_, which the initializer list has already filled.
    Key k(*this);
    t.forEach([&](const dbf::RowView& r) {
        if (definition_.keep && !definition_.keep(r)) return;
        k.clear();
        for (int i : key) k.part(r.raw(i));
        // The first row wins; a later duplicate is dropped before its values are decoded.
        if (rows_.count(k.text())) return;
        std::vector<std::string> kept;
        kept.reserve(values.size());
        for (int i : values) kept.push_back(core::rtrim(r.text(i)));
        rows_.emplace(k.text(), std::move(kept));
    });
}

const std::vector<std::string>* Catalog::find(const Key& k) const {
    auto it = rows_.find(std::string_view(k.text()));
    return it == rows_.end() ? nullptr : &it->second;
}

size_t Catalog::valueIndex(std::string_view column) const {
    for (size_t i = 0; i < definition_.values.size(); ++i)
        if (dbf::sameName(definition_.values[i], column)) return i;
    throw dbf::Error(dbf::ErrorCode::NoSuchField, definition_.table, "No existe el campo " + std::string(column));
}

}  // namespace exchange
