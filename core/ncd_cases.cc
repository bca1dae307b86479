/*
 * Filters records by their diagnosis codes and groups equal ones into counted rows. A SourceReader
 * looks up the column positions of a table once, then read turns each row into a Source for
 * CaseList::add. There a record must first pass the wide three-character test; each of its four
 * codes is then tested more narrowly and grouped within its own slot. The cases method joins the
 * four slots into one list.
 */
#include "core/ncd_cases.h"

#include <algorithm>

#include "core/text.h"
#include "dbf/error.h"

namespace core::ncd {
namespace {

// Entries must be exactly n characters long, since the whole head is compared. A shorter code
// fails at once: "E11" with n = 4 gives false.
bool beginsWithOneOf(std::string_view code, size_t n, auto&& entries) {
    if (code.size() < n) return false;
    std::string_view head = code.substr(0, n);
    return std::any_of(std::begin(entries), std::end(entries), [&](const auto& e) { return head == e; });
}

// A two-character code as a stored column holds it.
std::string twoWide(const std::string& code) { return code.size() >= 2 ? code : code + std::string(2 - code.size(), ' '); }

std::string textOf(const dbf::Value& v) {
    if (v.isText()) return rtrim(v.text());
    return {};
}

}  // namespace

// Built on the first call and kept: 5 categories by 7 fourth characters, plus 3, plus 9, makes 47
// codes.
const std::vector<std::string>& mentionSubcategories() {
    static const std::vector<std::string> codes = [] {
        std::vector<std::string> out;
        for (const char* category : {"E10", "E11", "E12", "E13", "E14"})
            for (char fourth : {'2', '3', '4', '5', '7', '8', '9'}) out.push_back(std::string(category) + fourth);
        for (const char* c : {"E160", "E161", "E162"}) out.push_back(c);
        for (char fourth : {'0', '1', '2', '3', '4', '5', '6', '8', '9'}) out.push_back(std::string("E78") + fourth);
        return out;
    }();
    return codes;
}

bool preselected(std::span<const std::string> coddiag) {
    return std::any_of(coddiag.begin(), coddiag.end(),
                       [](const std::string& c) { return beginsWithOneOf(c, 3, kCategories); });
}

// Narrower than preselected: "I10" is enough by itself, and "E119" is found among the
// sub-categories, but "E110" pre-selects its record without being a mention.
bool mentions(std::string_view code) {
    return beginsWithOneOf(code, 3, kMentionCategories) || beginsWithOneOf(code, 4, mentionSubcategories());
}

// Age 11 falls in band 1 and 12 in band 2; age 4 is below the first band and gives 0, as does any
// age whose tipoedad is not "1".
int ageBand(double edad, std::string_view tipoedad) {
    if (rtrimView(tipoedad) != "1") return 0;
    for (const AgeBand& b : kAgeBands)
        if (edad >= b.from && edad <= b.to) return b.band;
    return 0;
}

// The order is a contract with read, which picks values by their position here; a column inserted
// in the middle shifts the numbers used there.
const std::vector<std::string>& SourceReader::columns() {
    static const std::vector<std::string> names = {"cod_disa", "cod_red",  "cod_mred", "e_ubig",   "renipress",
                                                    "coddiag1", "coddiag2", "coddiag3", "coddiag4", "edad",
                                                    "tipoedad", "fecegr",   "numhc",    "doc_iden", "apell",
                                                    "nomb"};
    return names;
}

// Leaves in index_[k] the schema position of columns()[k], so read needs no search by name. The
// rows given to read must have the layout of this schema.
SourceReader::SourceReader(const dbf::Schema& schema, const std::string& table) {
    for (const std::string& c : columns()) {
        int i = schema.index(c);
        if (i < 0)
            throw dbf::Error(dbf::ErrorCode::NoSuchField, table,
                             "La tabla " + (table.empty() ? std::string("de registros") : table) +
                                 " no tiene el campo " + c);
        index_.push_back(i);
    }
}

Source SourceReader::read(const dbf::RowView& row) const {
    Source s;
    auto text = [&](int k) { return textOf(row.value(index_[k])); };
    s.cod_disa = text(0);
    s.cod_red = text(1);
    s.cod_mred = text(2);
    s.e_ubig = text(3);
    s.renipress = text(4);
    // Positions 5 to 8 are the four diagnoses; the slot order is kept because CaseList groups by
    // slot.
    for (int k = 0; k < 4; ++k) s.coddiag[k] = text(5 + k);
    s.edad = row.value(index_[9]).number();
    s.tipoedad = text(10);
    dbf::Value d = row.value(index_[11]);
    // The column may be a date or a date with time. Only the day is kept, so records of one day at
    // different hours can still group together.
    s.fecegr = d.isDateTime() ? d.dateTime().date : d.date();
    s.numhc = text(12);
    s.doc_iden = text(13);
    s.apell = text(14);
    s.nomb = text(15);
    return s;
}

// Same order as the members of Case; the two must change together.
const std::vector<std::string>& caseColumns() {
    static const std::vector<std::string> names = {"adm",   "ubigeo",   "eess", "codigo", "edad",  "tipoedad", "fecegr",
                                                   "numhc", "doc_iden", "apell", "nomb",  "gedad", "mes",      "cant"};
    return names;
}

// A pre-selected record counts once in preselected_, even when none of its codes is a mention and
// it adds no row. A code repeated in two slots gives a row in each, because slots do not share
// their keys.
void CaseList::add(const Source& r) {
    if (!preselected(r.coddiag)) return;
    ++preselected_;
    for (size_t n = 0; n < 4; ++n) {
        const std::string& code = r.coddiag[n];
        if (!mentions(code)) continue;
        Case c{twoWide(r.cod_disa) + twoWide(r.cod_red) + twoWide(r.cod_mred),
               r.e_ubig,
               r.renipress,
               code,
               r.edad,
               r.tipoedad,
               r.fecegr,
               r.numhc,
               r.doc_iden,
               r.apell,
               r.nomb};
        // Padding keeps each part at its place: "1", "02" and "3" become "1 023 ", and only the
        // final blank is dropped here.
        c.adm = rtrim(c.adm);
        // The grouped values, each closed by a separator no code page text holds.
        std::string key;
        // Without the separator, neighbours such as "1", "23" and "12", "3" would run into the
        // same key and merge different records.
        for (const std::string* v : {&r.cod_disa, &r.cod_red, &r.cod_mred, &r.e_ubig, &r.renipress, &code})
            key.append(*v).push_back('\x1f');
        key.append(std::to_string(r.edad)).push_back('\x1f');
        key.append(r.tipoedad).push_back('\x1f');
        key.append(std::to_string(r.fecegr.julianDay())).push_back('\x1f');
        for (const std::string* v : {&r.numhc, &r.doc_iden, &r.apell, &r.nomb}) key.append(*v).push_back('\x1f');
        Slot& slot = slots_[n];
        // The map holds positions in rows, which stay valid when the vector grows. The offered
        // position is the one a new row will take, so the row must be appended before the next
        // lookup; for a known key, try_emplace changes nothing and yields the earlier position.
        auto [it, fresh] = slot.byKey.try_emplace(std::move(key), slot.rows.size());
        if (fresh) {
            c.gedad = ageBand(r.edad, r.tipoedad);
            c.mes = r.fecegr.empty() ? 0 : r.fecegr.month;
            slot.rows.push_back(std::move(c));
        }
        // A new row arrives with cant 0 and becomes 1 here; a repeat raises the count of the first
        // row.
        ++slot.rows[it->second].cant;
    }
}

std::vector<Case> CaseList::cases() const {
    std::vector<Case> out;
    for (const Slot& s : slots_) out.insert(out.end(), s.rows.begin(), s.rows.end());
    return out;
}

}  // namespace core::ncd
