/*
 * Finds rows by key through a hash map and writes form records to the table open under "ladata". A
 * lookup runs table(), catchUp() and hashOf(), then rowHas() reads each candidate back, because a
 * hash only narrows the search. insertIfNew() makes that lookup inside appendIf(), while update()
 * and remove() make it first through rowsAddressed(). The map members describe one table at one
 * moment and change only in catchUp(). A write ends with flush() and then catchUp(), so the next
 * lookup starts from a current map.
 */
#include "registration/store.h"

#include <algorithm>
#include <cstdio>

#include "core/text.h"
#include "dbf/codepage.h"
#include "dbf/scan.h"

namespace registration {

StoreKeys StoreKeys::of(const core::RecordLayout& layout) {
    return {layout.key(), layout.key(), layout.key(), {}};
}

RecordStore::RecordStore(core::TableSet& tables, const core::RecordLayout& layout, StoreKeys keys)
    : tables_(tables), layout_(layout), keys_(std::move(keys)) {
    // An empty list becomes the whole layout before the two stamp columns are looked for. In the
    // other order the list would no longer be empty and only the stamps would be written. A list
    // of just "nomb" ends as "nomb", "fechareg", "estado".
    if (keys_.written.empty()) keys_.written = layout_.names();
    for (const char* c : {"fechareg", "estado"})
        if (std::none_of(keys_.written.begin(), keys_.written.end(), [&](const std::string& w) { return w == c; }))
            keys_.written.push_back(c);
    for (const auto* list : {&keys_.duplicate, &keys_.address, &keys_.kept, &keys_.written})
        for (const std::string& c : *list) layout_.column(c);
}

dbf::Table& RecordStore::table() {
    // Record tables open under the alias "ladata".
    core::TableSet::Slot* s = tables_.find("ladata");
    // The alias alone is not enough: another table may be open under it, so the slot's name is
    // compared with the layout's too.
    if (!s || !dbf::sameName(s->name, layout_.table())) {
        tables_.opendbf(layout_.table());
        // The earlier result was null or another table's slot, so the alias is looked up again
        // after opening.
        s = tables_.find("ladata");
    }
    if (!s || !dbf::sameName(s->name, layout_.table())) throw StoreError("No se pudo abrir la tabla " + layout_.table());
    return s->table;
}

namespace {

// FNV-1a over the key columns as stored, trailing blanks left out.
struct KeyHash {
    uint64_t h = 1469598103934665603ull;
    // Stored columns are padded with blanks and encoded values are trimmed, so both must lose
    // their trailing blanks to hash alike.
    void add(std::string_view bytes) {
        while (!bytes.empty() && bytes.back() == ' ') bytes.remove_suffix(1);
        for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
        // Closes the column. Without this byte the keys "AB", "C" and "A", "BC" would feed the
        // same bytes and collide.
        h = (h ^ 0x1f) * 1099511628211ull;
    }
};

// A date as a D column stores it.
std::string storedDate(const dbf::Date& d) {
    // An empty date is eight blanks, which KeyHash::add strips to nothing; 1 June 2025 gives
    // "20250601".
    if (d.empty()) return std::string(8, ' ');
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", d.year, d.month, d.day);
    return buf;
}

// A key value as its column stores it; nullopt when no stored text can equal it.
std::optional<std::string> stored(const dbf::Table& t, const dbf::Value& v) {
    if (v.isDate()) return storedDate(v.date());
    return dbf::encode(t.codePage(), core::rtrim(v.text()));
}

bool sameValue(const dbf::Value& a, const dbf::Value& b) {
    if (a.isText() || b.isText()) return core::exactEquals(a.text(), b.text());
    return a == b;
}

}  // namespace

// Must feed the same bytes in the same column order as the scan in catchUp(), or a stored key
// would not be found. One value that cannot be encoded means no row can match.
std::optional<uint64_t> RecordStore::hashOf(dbf::Table& t, const Record& r) const {
    KeyHash k;
    for (const std::string& c : keys_.duplicate) {
        auto s = stored(t, r.value(c));
        if (!s) return std::nullopt;
        k.add(*s);
    }
    return k.h;
}

// Rows appended since the last look are added to the map; a table that shrank or was
// replaced (a pack, a reception) is mapped afresh.
void RecordStore::catchUp(dbf::Table& t) {
    // Taken before the count: a row that lands after this line leaves the table's stamp different
    // from the saved one, so the next call looks again.
    dbf::Stamp now = t.stamp();
    if (mapped_ == &t && now == stamp_) return;
    size_t count = t.recordCount();
    // Up to 50000 new rows go one by one to the tail; 50001 or more cause a new scan, as does a
    // different table object, a changed inode or a smaller count.
    if (mapped_ != &t || now.inode != stamp_.inode || count < known_ || count - known_ > 50000) {
        sorted_.clear();
        tail_.clear();
        mapped_ = &t;
        cols_.clear();
        for (const std::string& c : keys_.duplicate) {
            int i = t.fieldIndex(c);
            const bool date = layout_.column(c).kind == core::ColumnKind::Date;
            // The scan hashes raw bytes, so a date key must be a Date field and any other key must
            // not be, or hashOf() would build different bytes.
            if (i < 0 || (t.fields()[i].type == dbf::FieldType::Date) != date)
                throw StoreError("La tabla " + layout_.table() + " no tiene las columnas de su clave. VERIFIQUE");
            cols_.push_back(i);
        }
        // Each range of rows hashed and sorted on its own thread, the sorted parts merged.
        dbf::Scan scan(t);
        std::vector<dbf::Column> key;
        for (const std::string& c : keys_.duplicate) key.push_back(scan.column(c));
        using Part = std::vector<std::pair<uint64_t, uint32_t>>;
        std::vector<Part> parts = scan.each<Part>(
            [&](Part& p, const dbf::Row& r) {
                KeyHash k;
                for (const dbf::Column& c : key) k.add(c.raw(r));
                p.emplace_back(k.h, static_cast<uint32_t>(r.recno()));
            },
            [](Part& p) { std::sort(p.begin(), p.end()); });
        // Merges neighbours in rounds until one sorted list is left: five parts become three, then
        // two, then one. An odd last part moves on unmerged.
        while (parts.size() > 1) {
            std::vector<Part> merged((parts.size() + 1) / 2);
            for (size_t i = 0; i < parts.size(); i += 2) {
                if (i + 1 == parts.size()) {
                    merged[i / 2] = std::move(parts[i]);
                    continue;
                }
                merged[i / 2].resize(parts[i].size() + parts[i + 1].size());
                std::merge(parts[i].begin(), parts[i].end(), parts[i + 1].begin(), parts[i + 1].end(), merged[i / 2].begin());
            }
            parts = std::move(merged);
        }
        sorted_ = parts.empty() ? Part() : std::move(parts.front());
        count = scan.rows();   // the rows the map now holds, appended ones up to the scan's start
    } else {
        // known_ is the index of the first row not yet mapped. The tail needs no sorting because
        // lookups walk all of it.
        for (size_t r = known_; r < count; ++r)
            if (auto h = hashOf(t, Record::fromRow(layout_, t.read(r)))) tail_.emplace_back(*h, static_cast<uint32_t>(r));
    }
    known_ = count;
    stamp_ = now;
}

// The map may hold rows since deleted or rewritten by someone else: each is read again.
bool RecordStore::rowHas(dbf::Table& t, size_t recno, const Record& r, const std::vector<std::string>& columns) {
    // The bound comes first, as a mapped row number can lie past the end once the table has
    // shrunk.
    if (recno >= t.recordCount() || t.isDeleted(recno)) return false;
    dbf::Record row = t.read(recno);
    for (const std::string& c : columns)
        if (!row.has(c) || !sameValue(row[c], r.value(c))) return false;
    return true;
}

std::vector<size_t> RecordStore::rowsWithKey(const Record& r) {
    dbf::Table& t = table();
    catchUp(t);
    std::vector<size_t> out;
    std::optional<uint64_t> h = hashOf(t, r);
    if (!h) return out;
    // The comparison looks at the hash alone, so the 0 paired with it has no effect and every row
    // with that hash falls in the range.
    auto range = std::equal_range(sorted_.begin(), sorted_.end(), std::make_pair(*h, uint32_t{0}),
                                  [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto it = range.first; it != range.second; ++it)
        if (rowHas(t, it->second, r, keys_.duplicate)) out.push_back(it->second);
    for (const auto& [hash, recno] : tail_)
        if (hash == *h && rowHas(t, recno, r, keys_.duplicate)) out.push_back(recno);
    return out;
}

std::vector<size_t> RecordStore::rowsAddressed(const Record& loaded) {
    dbf::Table& t = table();
    std::vector<size_t> out;
    for (size_t recno : rowsWithKey(loaded))
        if (rowHas(t, recno, loaded, keys_.address)) out.push_back(recno);
    return out;
}

bool RecordStore::insertIfNew(const Record& r, const dbf::DateTime& now) {
    dbf::Table& t = table();
    Record w = r;
    w.set("fechareg", now);
    w.set("estado", 1.0);
    // The test runs inside appendIf(), and its catchUp() takes in rows another workstation
    // appended since the map was built. Counting before the call would leave a gap in which both
    // could insert.
    std::optional<size_t> at = t.appendIf(w.toRow(t, keys_.written), [&] { return countKey(r) == 0; });
    if (!at) return false;
    flush(t);
    catchUp(t);
    return true;
}

size_t RecordStore::update(const Record& r, const Record& loaded, const dbf::DateTime& now) {
    dbf::Table& t = table();
    std::vector<size_t> rows = rowsAddressed(loaded);
    if (rows.empty())
        throw StoreError("No se encontró el registro a modificar: pudo ser eliminado o cambiado por otro usuario. "
                         "VERIFIQUE");
    Record w = r;
    w.set("fechareg", now);
    w.set("estado", 2.0);
    std::vector<std::string> columns;
    for (const std::string& c : keys_.written)
        if (std::none_of(keys_.kept.begin(), keys_.kept.end(), [&](const std::string& k) { return dbf::sameName(k, c); }))
            columns.push_back(c);
    for (size_t recno : rows) {
        // The row is read first and only the chosen columns are overwritten, so kept and unwritten
        // columns go back as they were.
        dbf::Record row = t.read(recno);
        w.writeRow(row, columns);
        t.update(recno, row);
    }
    flush(t);
    catchUp(t);
    return rows.size();
}

void RecordStore::remove(const Record& loaded) {
    dbf::Table& t = table();
    std::vector<size_t> match;
    // The address columns may fit several rows, so document and first diagnosis must agree as
    // well. Unless exactly one row is left, nothing is deleted.
    for (size_t recno : rowsAddressed(loaded))
        if (rowHas(t, recno, loaded, {"doc_iden", "coddiag1"})) match.push_back(recno);
    if (match.empty())
        throw StoreError("No se encontró el registro a eliminar: pudo ser eliminado o cambiado por otro usuario. "
                         "VERIFIQUE");
    if (match.size() > 1)
        throw StoreError("El registro a eliminar se encuentra repetido en el sistema; no se eliminó. VERIFIQUE");
    t.markDeleted(match.front());
    flush(t);
    catchUp(t);
}

}  // namespace registration
