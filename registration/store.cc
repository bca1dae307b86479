#include "registration/store.h"

#include <algorithm>
#include <cstdio>

#include "core/text.h"
#include "dbf/codepage.h"

namespace registration {

dbf::Table& DischargeStore::table() {
    core::TableSet::Slot* s = tables_.find("ladata");
    if (!s || s->name != "egresos") {
        tables_.opendbf("egresos");
        s = tables_.find("ladata");
    }
    if (!s) throw StoreError("No se pudo abrir la tabla egresos");
    return s->table;
}

namespace {

// FNV-1a over the three key columns as stored, trailing blanks left out.
struct KeyHash {
    uint64_t h = 1469598103934665603ull;
    void add(std::string_view bytes) {
        while (!bytes.empty() && bytes.back() == ' ') bytes.remove_suffix(1);
        for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
        h = (h ^ 0x1f) * 1099511628211ull;
    }
};

// A date as a D column stores it.
std::string storedDate(const dbf::Date& d) {
    if (d.empty()) return std::string(8, ' ');
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", d.year, d.month, d.day);
    return buf;
}

}  // namespace

std::optional<uint64_t> DischargeStore::hashOf(dbf::Table& t, const std::string& renipress, const std::string& numhc,
                                               const dbf::Date& fecing) const {
    auto ren = dbf::encode(t.codePage(), core::rtrim(renipress));
    auto hc = dbf::encode(t.codePage(), core::rtrim(numhc));
    if (!ren || !hc) return std::nullopt;   // no stored text can equal it
    KeyHash k;
    k.add(*ren);
    k.add(*hc);
    k.add(storedDate(fecing));
    return k.h;
}

// Rows appended since the last look are added to the map; a table that shrank or was
// replaced (a pack, a reception) is mapped afresh.
void DischargeStore::catchUp(dbf::Table& t) {
    dbf::Stamp now = t.stamp();
    if (mapped_ == &t && now == stamp_) return;
    const size_t count = t.recordCount();
    if (mapped_ != &t || now.inode != stamp_.inode || count < known_ || count - known_ > 50000) {
        sorted_.clear();
        tail_.clear();
        mapped_ = &t;
        col_[0] = t.fieldIndex("renipress");
        col_[1] = t.fieldIndex("numhc");
        col_[2] = t.fieldIndex("fecing");
        if (col_[0] < 0 || col_[1] < 0 || col_[2] < 0 || t.fields()[col_[2]].type != dbf::FieldType::Date)
            throw StoreError("La tabla egresos no tiene las columnas de su clave. VERIFIQUE");
        sorted_.reserve(count);
        t.forEach([&](const dbf::RowView& v) {
            KeyHash k;
            k.add(v.raw(col_[0]));
            k.add(v.raw(col_[1]));
            k.add(v.raw(col_[2]));
            sorted_.emplace_back(k.h, static_cast<uint32_t>(v.recno()));
        });
        std::sort(sorted_.begin(), sorted_.end());
    } else {
        for (size_t r = known_; r < count; ++r) {
            dbf::Record rec = t.read(r);
            if (auto h = hashOf(t, rec.text("renipress"), rec.text("numhc"), rec["fecing"].date()))
                tail_.emplace_back(*h, static_cast<uint32_t>(r));
        }
    }
    known_ = count;
    stamp_ = now;
}

// The map may hold rows since deleted or rewritten by someone else: each is read again.
bool DischargeStore::rowHasKey(dbf::Table& t, size_t recno, const std::string& renipress, const std::string& numhc,
                               const dbf::Date& fecing) {
    if (recno >= t.recordCount() || t.isDeleted(recno)) return false;
    dbf::Record r = t.read(recno);
    return core::exactEquals(r.text("renipress"), renipress) && core::exactEquals(r.text("numhc"), numhc) &&
           r["fecing"].date() == fecing;
}

std::vector<size_t> DischargeStore::rowsWithKey(const std::string& renipress, const std::string& numhc,
                                                const dbf::Date& fecing) {
    dbf::Table& t = table();
    catchUp(t);
    std::vector<size_t> out;
    std::optional<uint64_t> h = hashOf(t, renipress, numhc, fecing);
    if (!h) return out;
    auto range = std::equal_range(sorted_.begin(), sorted_.end(), std::make_pair(*h, uint32_t{0}),
                                  [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto it = range.first; it != range.second; ++it)
        if (rowHasKey(t, it->second, renipress, numhc, fecing)) out.push_back(it->second);
    for (const auto& [hash, recno] : tail_)
        if (hash == *h && rowHasKey(t, recno, renipress, numhc, fecing)) out.push_back(recno);
    return out;
}

namespace {
dbf::Record rowOf(const DischargeRecord& w, const dbf::Table& t, const std::optional<std::string>& pf) {
    dbf::Record row = toRow(w, t);
    if (pf) {
        if (!row.has("pf_codpsal")) throw StoreError("La tabla egresos no tiene la columna pf_codpsal. VERIFIQUE");
        row["pf_codpsal"] = *pf;
    }
    return row;
}
}  // namespace

bool DischargeStore::insertIfNew(const DischargeRecord& r, const dbf::DateTime& now,
                                 const std::optional<std::string>& pf_codpsal) {
    dbf::Table& t = table();
    DischargeRecord w = r;
    w.fechareg = now;
    w.estado = 1;
    std::optional<size_t> at = t.appendIf(rowOf(w, t, pf_codpsal), [&] { return countKey(r.renipress, r.numhc, r.fecing) == 0; });
    if (!at) return false;
    flush(t);
    catchUp(t);
    return true;
}

size_t DischargeStore::update(const DischargeRecord& r, const dbf::DateTime& now,
                              const std::optional<std::string>& pf_codpsal) {
    dbf::Table& t = table();
    std::vector<size_t> rows = rowsWithKey(r.renipress, r.numhc, r.fecing);
    if (rows.empty())
        throw StoreError("No se encontró el registro a modificar: pudo ser eliminado o cambiado por otro usuario. "
                         "VERIFIQUE");
    DischargeRecord w = r;
    w.fechareg = now;
    w.estado = 2;
    for (size_t recno : rows) {
        dbf::Record row = t.read(recno);
        dbf::Record fresh = rowOf(w, t, pf_codpsal);
        for (const char* k : {"renipress", "numhc", "fecing"}) fresh[k] = row[k];
        t.update(recno, fresh);
    }
    flush(t);
    catchUp(t);
    return rows.size();
}

void DischargeStore::remove(const DischargeRecord& loaded) {
    dbf::Table& t = table();
    std::vector<size_t> match;
    for (size_t recno : rowsWithKey(loaded.renipress, loaded.numhc, loaded.fecing)) {
        dbf::Record row = t.read(recno);
        if (core::exactEquals(row.text("doc_iden"), loaded.doc_iden) &&
            core::exactEquals(row.text("coddiag1"), loaded.coddiag[0]))
            match.push_back(recno);
    }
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
