/*
 * Answers the entry forms' questions about codes, people and places from catalogue tables on disk.
 * Single lookups go through slot(), which makes sure the right table is open in the shared set,
 * then through rowsWith(), which gives record numbers in stored order, so the first row that
 * passes the remaining tests is the answer. Lists go through separate read-only handles and leave
 * the shared set alone. A lookup with no match gives nullopt and an unknown list gives no items,
 * while a table that slot() cannot open throws.
 */
#include "registration/catalogs.h"

#include <algorithm>

#include "core/categories.h"
#include "core/record_layout.h"
#include "core/text.h"

namespace registration {
namespace {

// Compares just the first three characters, so subdivisions count with their category: "O821" is
// cut to "O82" and lies in the range. A shorter code such as "O8" sorts before "O80" and is not
// taken.
bool isDeliveryCategory(const std::string& code) {
    const std::string c = code.substr(0, 3);
    return c >= "O80" && c <= "O84";
}

// Limits is filled by position, so the order here matters: sex, lowest age and its unit, highest
// age and its unit.
Limits limitsOf(const dbf::Record& r) {
    return {core::rtrim(r.text("sexo")), core::rtrim(r.text("E_min")), core::rtrim(r.text("Te_min")),
            core::rtrim(r.text("E_max")), core::rtrim(r.text("Te_max"))};
}

// A list built from a table file of the data folder, read once without touching the
// open set.
template <class Row>
std::vector<ListItem> listOf(core::TableSet& tables, const std::string& name, Row row) {
    std::vector<ListItem> out;
    dbf::Table t = dbf::Table::open(tables.pathOf(name), dbf::Access::ReadOnly);
    // A callback that returns nullopt leaves its row out, so each list keeps its filter and its
    // display text in one lambda.
    t.forEach([&](const dbf::RowView& v) {
        if (auto item = row(v.record())) out.push_back(*item);
    });
    return out;
}

std::string text(const dbf::Record& r, const char* col) { return core::rtrim(r.text(col)); }

}  // namespace

core::TableSet::Slot& Catalogs::slot(const std::string& name) {
    // Record tables open under the alias "ladata".
    const std::string alias = core::layouts::find(name) ? "ladata" : name;
    core::TableSet::Slot* s = tables_.find(alias);
    // Record tables share one alias, so the slot found may hold a different table. Testing the
    // pointer alone would hand back rows of the wrong one; when the names differ, the wanted table
    // is opened and the slot looked up again.
    if (!s || s->name != name) {
        tables_.opendbf(name);
        s = tables_.find(alias);
    }
    if (!s) throw std::runtime_error("No se pudo abrir la tabla " + name);
    return *s;
}

void Catalogs::open(const std::vector<std::string>& tables) {
    for (const std::string& t : tables) slot(t);
}

std::vector<size_t> Catalogs::rowsWith(core::TableSet::Slot& s, const std::string& column, std::string_view value) {
    std::vector<size_t> out;
    if (s.index && s.index->keyFields().size() == 1 && dbf::sameName(s.index->keyFields()[0], column)) {
        // A value longer than the field can match no stored row, so it ends here with no seek:
        // nine characters against a field of eight give an empty result.
        if (core::utf8Length(core::rtrim(value)) > static_cast<size_t>(s.table.field(column).length)) return out;
        out = s.index->seekAll(s.table, {dbf::Value(core::rtrim(value))});
        // Callers take the first suitable row as the answer, so matches from the index are put in
        // record order to give the same choice as the scan below.
        std::sort(out.begin(), out.end());
        return out;
    }
    int col = s.table.fieldIndex(column);
    s.table.forEach([&](const dbf::RowView& v) {
        if (core::exactEquals(v.text(col), value)) out.push_back(v.recno());
    });
    return out;
}

std::optional<CodeRow> Catalogs::code(CodeRule rule, std::string_view code) {
    const std::string c = core::rtrim(code);
    if (rule == CodeRule::HospitalService || rule == CodeRule::EmergencyService) {
        const bool hospital = rule == CodeRule::HospitalService;
        // Decided on the code alone, before the table is needed. "240101" passes for a hospital
        // service and "230101" for an emergency one; a code under two characters fails both.
        if (hospital ? c.compare(0, 2, "24") != 0 && c.compare(0, 2, "25") != 0 : c.compare(0, 2, "23") != 0)
            return std::nullopt;
        auto& s = slot("ups");
        for (size_t r : rowsWith(s, "codups", c)) {
            dbf::Record row = s.table.read(r);
            if (row.number("estado") == 1) return CodeRow{text(row, "desupsesp"), limitsOf(row)};
        }
        return std::nullopt;
    }
    const bool noDelivery = rule == CodeRule::EmergencyDiagnosis || rule == CodeRule::DiagnosisOrCause;
    if (noDelivery && isDeliveryCategory(c)) return std::nullopt;
    auto& s = slot("cie10");
    // Rows that share a code are tried in turn. If the first has tcie "2" and the second "1",
    // Diagnosis passes over the first and takes the second, provided its `estado` is "A".
    for (size_t r : rowsWith(s, "codigo", c)) {
        dbf::Record row = s.table.read(r);
        const std::string tcie = core::rtrim(row.text("tcie"));
        bool kind = false;
        switch (rule) {
        case CodeRule::Diagnosis:
        case CodeRule::EmergencyDiagnosis: kind = tcie == "1"; break;
        case CodeRule::DiagnosisOrCause: kind = tcie == "1" || tcie == "2"; break;
        case CodeRule::ExternalCause: kind = tcie == "2"; break;
        case CodeRule::Procedure: kind = tcie == "3"; break;
        default: break;
        }
        if (kind && core::exactEquals(row.text("estado"), "A")) return CodeRow{text(row, "descrip"), limitsOf(row)};
    }
    return std::nullopt;
}

std::optional<std::string> Catalogs::cie10Description(std::string_view code) {
    auto& s = slot("cie10");
    for (size_t r : rowsWith(s, "codigo", code)) return text(s.table.read(r), "descrip");
    return std::nullopt;
}

// Unlike code(), this does not look at `estado`, so a service that is not accepted for entry can
// still be named.
std::optional<std::string> Catalogs::serviceDescription(std::string_view code) {
    auto& s = slot("ups");
    for (size_t r : rowsWith(s, "codups", code)) return text(s.table.read(r), "desupsesp");
    return std::nullopt;
}

std::optional<std::pair<std::string, std::string>> Catalogs::physician(std::string_view code,
                                                                       std::string_view renipress) {
    auto& s = slot("medicos");
    for (size_t r : rowsWith(s, "codpsal", code)) {
        dbf::Record row = s.table.read(r);
        std::string cod = text(row, "codpsal");
        // The college is the last two characters of the stored code: "1234505" gives "05". A code
        // under two characters gives "", which is refused. A row that fails on college or
        // establishment does not end the search, as a later one with the same code may fit.
        std::string college = cod.size() >= 2 ? cod.substr(cod.size() - 2) : "";
        if ((college == "01" || college == "05" || college == "06") && core::exactEquals(row.text("cod_2000"), renipress))
            return std::make_pair(cod, text(row, "nombre"));
    }
    return std::nullopt;
}

// Skips the college and establishment tests of physician(), so a name found here does not show
// that the physician is accepted for entry.
std::optional<std::string> Catalogs::physicianName(std::string_view code) {
    auto& s = slot("medicos");
    for (size_t r : rowsWith(s, "codpsal", code)) return text(s.table.read(r), "nombre");
    return std::nullopt;
}

std::optional<std::string> Catalogs::ethnicity(std::string_view code) {
    auto& s = slot("etnias");
    for (size_t r : rowsWith(s, "codetni", code)) return text(s.table.read(r), "desetni");
    return std::nullopt;
}

std::optional<District> Catalogs::district(std::string_view ubigeo) {
    auto& s = slot("dist");
    for (size_t r : rowsWith(s, "ubigeo", ubigeo)) {
        dbf::Record row = s.table.read(r);
        return District{text(row, "cod_dpto"), text(row, "cod_prov"), text(row, "cod_dist"),
                        text(row, "desc_dist"), text(row, "desc_prov"), text(row, "ubigeo")};
    }
    return std::nullopt;
}

std::optional<Establishment> Catalogs::establishment(std::string_view estcests) {
    auto& s = slot("kabmesta");
    for (size_t r : rowsWith(s, "estcests", estcests)) {
        dbf::Record row = s.table.read(r);
        Establishment e;
        e.estcests = text(row, "estcests");
        e.esttdscl = text(row, "esttdscl");
        e.estccat = text(row, "estccat");
        e.estcdisa = text(row, "estcdisa");
        e.estcred = text(row, "estcred");
        e.estcmicred = text(row, "estcmicred");
        // A table without these three columns leaves the fields empty; the test keeps a missing
        // column from being read.
        if (row.has("estcdpto")) e.estcdpto = text(row, "estcdpto");
        if (row.has("estcprov")) e.estcprov = text(row, "estcprov");
        if (row.has("estcdist")) e.estcdist = text(row, "estcdist");
        return e;
    }
    return std::nullopt;
}

std::vector<ListItem> Catalogs::list(std::string_view box) {
    using R = const dbf::Record&;
    using O = std::optional<ListItem>;
    if (box == "sexo") return {{"1 - MASCULINO", "1"}, {"2 - FEMENINO", "2"}};
    if (box == "tipdiag") return {{"P - PRESUNTIVO", "P"}, {"D - DEFINITIVO", "D"}, {"R - REPETIDO", "R"}};
    // With a null `state` each row is kept, otherwise only those whose state column is "1". The
    // text shown begins with the code.
    auto active = [&](const char* table, const char* code, const char* shown, const char* state) {
        return listOf(tables_, table, [=](R r) -> O {
            if (state && !core::exactEquals(r.text(state), "1")) return std::nullopt;
            return O{{text(r, code) + " " + text(r, shown), text(r, code)}};
        });
    };
    if (box == "motaten") return active("motivos", "ma_codigo", "ma_descrip", "ma_estado");
    if (box == "destino") return active("destinos", "de_codigo", "de_descrip", "de_estado");
    if (box == "prioridad") return active("prioridad", "prioridad", "des_pri", nullptr);
    if (box == "form_ing") return active("form_ing", "form_ing", "des_form", nullptr);
    if (box == "tipodoc") return active("tipodoc", "cod_doc", "des_doc", nullptr);
    if (box == "financia") {
        std::vector<ListItem> out;
        // Two rows that give the same shown text make one item, the first in the table.
        for (const ListItem& i : listOf(tables_, "financia", [](R r) -> O {
                 if (r.number("estado") != 1) return std::nullopt;
                 std::string code = text(r, "financia");
                 // A one-character code gets a leading blank in the text shown, so "5" lines up
                 // with "12"; the item's own code stays unpadded.
                 std::string shown = code.size() < 2 ? std::string(2 - code.size(), ' ') + code : code;
                 return O{{shown + " " + text(r, "desfina"), code}};
             }))
            if (std::none_of(out.begin(), out.end(), [&](const ListItem& o) { return o.shown == i.shown; }))
                out.push_back(i);
        return out;
    }
    if (box == "tipoedad")
        return listOf(tables_, "tipoedad", [](R r) { return O{{text(r, "ed_descrip"), text(r, "ed_codigo")}}; });
    if (box == "condicion") return active("cond_egre", "cod_cond", "des_cond", nullptr);
    if (box == "prof_parto") {
        auto out = listOf(tables_, "gprofparto", [](R r) -> O {
            if (!core::exactEquals(r.text("estado"), "1")) return std::nullopt;
            return O{{text(r, "gpfdes"), core::trim(r.text("gpfcod"))}};
        });
        // Codes compare as text, so "10" comes before "2"; the stable sort keeps table order
        // between equal codes.
        std::stable_sort(out.begin(), out.end(), [](const ListItem& a, const ListItem& b) { return a.code < b.code; });
        return out;
    }
    // These five boxes read one table and differ only in the `grupo` value they ask for.
    static const std::pair<const char*, const char*> kOncology[] = {
        {"estadio", "E"}, {"valor_t", "T"}, {"valor_n", "N"}, {"valor_m", "M"}, {"tratamien", "TO"}};
    for (const auto& [name, grupo] : kOncology) {
        if (box != name) continue;
        std::vector<std::pair<double, ListItem>> rows;
        dbf::Table t = dbf::Table::open(tables_.pathOf("oncologico"), dbf::Access::ReadOnly);
        const std::string g = grupo;
        t.forEach([&](const dbf::RowView& v) {
            dbf::Record r = v.record();
            if (core::exactEquals(r.text("estado"), "A") && core::exactEquals(r.text("grupo"), g))
                rows.push_back({r.number("nro_orden"), {text(r, "descrip"), core::trim(r.text("codigo"))}});
        });
        // Only group "TO" follows nro_orden: rows numbered 3, 1, 2 come out as 1, 2, 3. The other
        // four groups stay in table order.
        if (g == "TO")
            std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<ListItem> out;
        for (auto& [_, item] : rows) out.push_back(item);
        return out;
    }
    if (box == "ambito")
        return listOf(tables_, "ambito", [](R r) { return O{{text(r, "desamb"), text(r, "ambito")}}; });
    if (box == "cod_disa") {
        auto out = listOf(tables_, "disa", [](R r) { return O{{text(r, "desc_disa"), text(r, "cod_disa")}}; });
        std::stable_sort(out.begin(), out.end(), [](const ListItem& a, const ListItem& b) { return a.code < b.code; });
        return out;
    }
    return {};
}

std::vector<ListItem> Catalogs::networks(std::string_view disa) {
    const std::string d(disa);
    return listOf(tables_, "red", [&](const dbf::Record& r) -> std::optional<ListItem> {
        if (!core::exactEquals(r.text("cod_disa"), d)) return std::nullopt;
        return ListItem{text(r, "desc_red"), text(r, "cod_red")};
    });
}

// Both codes are tested, so a network code that occurs under two directorates does not bring in
// the micro-networks of the other.
std::vector<ListItem> Catalogs::microNetworks(std::string_view disa, std::string_view red) {
    const std::string d(disa), n(red);
    return listOf(tables_, "microred", [&](const dbf::Record& r) -> std::optional<ListItem> {
        if (!core::exactEquals(r.text("cod_disa"), d) || !core::exactEquals(r.text("cod_red"), n)) return std::nullopt;
        return ListItem{text(r, "desc_mic"), text(r, "cod_mic")};
    });
}

std::vector<ListItem> Catalogs::establishments(std::string_view disa, std::string_view red, std::string_view mred) {
    const std::string d(disa), n(red), m(mred);
    return listOf(tables_, "kabmesta", [&](const dbf::Record& r) -> std::optional<ListItem> {
        // The item's code is `estcests`, the value that establishment() looks up.
        if (!core::isHospitalCategory(r.text("estccat")) || !core::exactEquals(r.text("estcdisa"), d) ||
            !core::exactEquals(r.text("estcred"), n) || !core::exactEquals(r.text("estcmicred"), m))
            return std::nullopt;
        return ListItem{text(r, "esttdscl"), text(r, "estcests")};
    });
}

}  // namespace registration
