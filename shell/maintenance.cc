/*
 * Upgrades table layouts, patches the establishment master, rebuilds the tables derived from it
 * and writes the index files. reindexa() drives the run: it refuses while windows hold tables,
 * then calls _bitacora() and rebuildIndexes(). The upgrades and the index entries go through
 * step(), which runs them under core::guarded. The entries depend on their order, because `disa`
 * is derived from `kabmesta`, `red` takes names from `disa` and `microred` from `red`, as `dist`
 * does from `prov` and `prov` from `dpto`. Tables shared through ctx.tables are closed first,
 * since much of the work opens its table exclusively.
 */
#include "shell/maintenance.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>

#include "core/errors.h"
#include "core/record_layout.h"
#include "core/text.h"
#include "dbf/index.h"
#include "dbf/scan.h"
#include "dbf/table.h"
#include "shell/revision.h"

namespace shell {
namespace {

const char* const kModule = "reindexa";

// Replaces the last four characters, so the path must end in a dot and three letters:
// `data/cie10.dbf` gives `data/cie10.idx`.
std::string idxPathOf(const dbf::Table& t) {
    const std::string& p = t.path();
    return p.substr(0, p.size() - 4) + ".idx";
}

// Builds from the rows as they stand, so it has to follow the last write to the table. The key is
// looked up by table name, which must therefore be one that core::indexKey() knows.
void buildIndex(dbf::Table& t, const std::string& name) {
    dbf::Index::build(t, core::indexKey(name)).save(idxPathOf(t));
}

// The path is handed to core::guarded as a callback. No caller here looks at the result, so a step
// that returns false does not hold back the steps after it.
bool step(core::Context& ctx, const std::string& operation, const std::string& table, const std::function<void()>& op) {
    std::string path = ctx.tables.pathOf(table);
    return core::guarded(ctx.ui, kModule, operation, [&] { return path; }, op);
}

// ---- Schema upgrade ---------------------------------------------------------------

// A text column of at least this width, without nulls: added when missing, redefined
// when it is narrower or of another kind. A wider column keeps its width, so no value
// is ever cut.
std::optional<dbf::AlterStep> textColumn(const dbf::Table& t, const std::string& name, int width) {
    int i = t.fieldIndex(name);
    if (i < 0) return dbf::AlterStep::add(dbf::Field::character(name, width));
    const dbf::Field& have = t.fields()[i];
    // With a wanted width of 10, a Character column of 12 without nulls is left alone, one of 8 is
    // redefined to 10, and a nullable one of 15 is redefined at 15 without nulls.
    if (have.type == dbf::FieldType::Character && !have.nullable && have.length >= width) return std::nullopt;
    return dbf::AlterStep::redefine(dbf::Field::character(have.name, std::max(width, have.length)));
}

void upgradeConfig(core::Context& ctx) {
    dbf::Table t = dbf::Table::open(ctx.tables.pathOf("config"), dbf::Access::Exclusive);
    if (!t.hasField("cf_pdigita")) t.alter({dbf::AlterStep::add(dbf::Field::numeric("cf_pdigita", 1, 0))});
}

void upgradeEmergencias(core::Context& ctx) {
    // The text columns the upgrade widens or adds, at the widths of the table's layout.
    static const char* const kColumns[] = {
        "numhc",    "doc_iden", "nomb",     "apell",    "direcc",   "acompana", "coddiag2",  "tipdiag2",
        "coddiag3", "tipdiag3", "coddiag4", "tipdiag4", "codcpt1",  "codcpt2",  "codcpt3",   "codcpt4",
        "des_eess", "des_ups",  "ohoring",  "ohoregr",  "ocama",    "ocodpsal", "ocoddiag1", "ocoddiag2",
    };
    const core::RecordLayout& layout = core::layouts::emergencias();
    dbf::Table t = dbf::Table::open(ctx.tables.pathOf("emergencias"), dbf::Access::Exclusive);
    std::vector<dbf::AlterStep> steps;
    for (const char* name : kColumns)
        if (auto s = textColumn(t, name, layout.column(name).width)) steps.push_back(*s);
    if (!t.hasField("prioridad")) {
        steps.push_back(dbf::AlterStep::add(core::RecordLayout::field(layout.column("prioridad"))));
        if (!t.hasField("form_ing"))
            steps.push_back(dbf::AlterStep::add(core::RecordLayout::field(layout.column("form_ing"))));
    }
    if (!steps.empty()) t.alter(steps);
}

void upgradeEgresos(core::Context& ctx) {
    dbf::Table t = dbf::Table::open(ctx.tables.pathOf("egresos"), dbf::Access::Exclusive);
    if (t.hasField("pf_codpsal")) t.alter({dbf::AlterStep::drop("pf_codpsal")});
    // Two retired services of the hospital catalogue.
    if (!t.hasField("ups")) return;
    using Remap = std::pair<size_t, const char*>;
    // Set up after the drop above, since alter() changes the table's columns and the scan has to
    // bind to `ups` in the new layout.
    dbf::Scan scan(t);
    const dbf::TextColumn ups = scan.text("ups");
    const dbf::TextColumn::Code retired[2] = {ups.code("250400"), ups.code("250500")};
    // Matches are collected first and written after the scan, so no row changes while it is being
    // read. 250400 becomes 250401 and 250500 becomes 250501; neither new code is on the retired
    // list, so a second run finds nothing to do.
    const std::vector<Remap> remaps = scan.collect<Remap>([&](const dbf::Row& r) -> std::optional<Remap> {
        if (ups.is(r, retired[0])) return Remap{r.recno(), "250401"};
        if (ups.is(r, retired[1])) return Remap{r.recno(), "250501"};
        return std::nullopt;
    });
    for (const auto& [recno, code] : remaps) t.setValue(recno, "ups", dbf::Value(code));
}

// ---- Master patches and hierarchy tables -------------------------------------------

std::string text(const dbf::RowView& r, int field) { return core::rtrim(r.text(field)); }

// The position of a column the work needs; a missing one is refused by name.
int column(const dbf::Table& t, const std::string& name) {
    // Called for its error alone: fieldIndex() reports a missing column as a negative number,
    // which would then be used as a position.
    t.field(name);
    return t.fieldIndex(name);
}

// Works on a copy of three columns per row and keeps the rows that changed, to be written after
// the scan. A row with 20/01 ends as 23/07, one with 20/05 as 23/05, and both get the name that
// goes with 23; a row with 21 has its name set and its codes left alone.
void patchMaster(dbf::Table& k) {
    int disa = column(k, "estcdisa"), red = column(k, "estcred"), name = column(k, "estdisa");
    struct Patch {
        size_t recno;
        std::string disa, red, name;
    };
    std::vector<Patch> patches;
    k.forEach([&](const dbf::RowView& r) {
        Patch p{r.recno(), text(r, disa), text(r, red), text(r, name)};
        Patch was = p;
        // The pair 20/01 has to be tested before the general change of 20 to 23, which would hide
        // it.
        if (p.disa == "20" && p.red == "01") {
            p.disa = "23";
            p.red = "07";
        }
        if (p.disa == "20") p.disa = "23";
        // Tests the code as just rewritten, so rows that came from 20 are renamed too.
        if (p.disa == "23") p.name = "VORN - LIMA SUR II";
        if (p.disa == "21") p.name = "VORN - LIMA ESTE IV";
        if (p.disa != was.disa || p.red != was.red || p.name != was.name) patches.push_back(std::move(p));
    });
    for (const Patch& p : patches) {
        dbf::Record rec = k.read(p.recno);
        rec[disa] = p.disa;
        rec[red] = p.red;
        rec[name] = p.name;
        k.update(p.recno, rec);
    }
}

// One establishment's place in the administrative hierarchy, as the master names it.
struct Unit {
    std::string disa, red, mic, disaName, redName, micName;
};

// Gives one Unit per master row with a disa code, so units repeat for establishments of the same
// microred; the rebuilds put them in sets to sort them and drop the repeats. `names` follows the
// member order of Unit, which is filled by position.
std::vector<Unit> masterUnits(core::Context& ctx) {
    dbf::Table k = dbf::Table::open(ctx.tables.pathOf("kabmesta"));
    int ix[6];
    const char* names[6] = {"estcdisa", "estcred", "estcmicred", "estdisa", "estred", "estmred"};
    for (int i = 0; i < 6; ++i) ix[i] = column(k, names[i]);
    std::vector<Unit> out;
    k.forEach([&](const dbf::RowView& r) {
        Unit u{text(r, ix[0]), text(r, ix[1]), text(r, ix[2]), text(r, ix[3]), text(r, ix[4]), text(r, ix[5])};
        if (!u.disa.empty()) out.push_back(std::move(u));
    });
    return out;
}

// The rows of a hierarchy table, written afresh, then its index.
void refill(core::Context& ctx, const std::string& name, const std::vector<std::vector<std::string>>& rows,
            const std::vector<std::string>& columns) {
    dbf::Table t = dbf::Table::open(ctx.tables.pathOf(name), dbf::Access::Exclusive);
    std::vector<dbf::Record> records;
    records.reserve(rows.size());
    for (const auto& row : rows) {
        // Columns not named in `columns` stay blank. Each row must hold a value for every entry of
        // `columns`, in the same order.
        dbf::Record r = t.blankRecord();
        for (size_t i = 0; i < columns.size(); ++i) r[columns[i]] = row[i];
        records.push_back(std::move(r));
    }
    t.rewrite(records);
    buildIndex(t, name);
}

// The first row of each key in index order (equal keys in row order) of a parent table,
// as the named columns' values.
std::unordered_map<std::string, std::vector<std::string>> parentNames(core::Context& ctx, const std::string& table,
                                                                      const std::vector<std::string>& key,
                                                                      const std::vector<std::string>& names) {
    dbf::Table t = dbf::Table::open(ctx.tables.pathOf(table));
    std::vector<int> k, n;
    for (const std::string& c : key) k.push_back(column(t, c));
    for (const std::string& c : names) n.push_back(column(t, c));
    std::unordered_map<std::string, std::vector<std::string>> out;
    t.forEach([&](const dbf::RowView& r) {
        std::string joined;
        // The mark after each part keeps keys apart that would otherwise run together, such as 1 +
        // 23 and 12 + 3.
        for (int i : k) joined += core::rtrim(r.raw(i)) + '\x1F';
        if (out.count(joined)) return;
        std::vector<std::string> values;
        for (int i : n) values.push_back(text(r, i));
        out.emplace(std::move(joined), std::move(values));
    });
    return out;
}

// Must produce exactly the key parentNames() stores: each part followed by the mark. Parts have to
// arrive without trailing blanks, as masterUnits() delivers them.
std::string joinKey(std::initializer_list<std::string> parts) {
    std::string out;
    for (const std::string& p : parts) out += p + '\x1F';
    return out;
}

void rebuildDisa(core::Context& ctx) {
    // The sets sort by code, then name, and drop repeats; a code spelled with two names keeps two
    // rows. Codes 21 and 23 are listed after the others and keep the master's name, while the rest
    // get a prefix: code 05 named X becomes DIRESA X.
    std::set<std::pair<std::string, std::string>> diresas, lima;
    for (const Unit& u : masterUnits(ctx)) {
        if (u.disa == "21" || u.disa == "23") lima.emplace(u.disa, u.disaName);
        else diresas.emplace(u.disa, "DIRESA " + u.disaName);
    }
    std::vector<std::vector<std::string>> rows;
    for (const auto& [code, name] : diresas) rows.push_back({code, name});
    for (const auto& [code, name] : lima) rows.push_back({code, name});
    refill(ctx, "disa", rows, {"cod_disa", "desc_disa"});
}

void rebuildRed(core::Context& ctx) {
    std::set<std::tuple<std::string, std::string, std::string, std::string>> units;
    for (const Unit& u : masterUnits(ctx)) units.emplace(u.disa, u.red, u.redName, u.disaName);
    // Reads `disa` as rebuildDisa() left it, so desc_disa carries its prefix here as well; a code
    // with no row there gets a blank name.
    auto disa = parentNames(ctx, "disa", {"cod_disa"}, {"desc_disa"});
    std::vector<std::vector<std::string>> rows;
    for (const auto& [d, r, redName, disaName] : units) {
        auto it = disa.find(joinKey({d}));
        rows.push_back({d, r, redName, it == disa.end() ? std::string() : it->second[0]});
    }
    refill(ctx, "red", rows, {"cod_disa", "cod_red", "desc_red", "desc_disa"});
}

void rebuildMicrored(core::Context& ctx) {
    std::set<std::tuple<std::string, std::string, std::string, std::string, std::string, std::string>> units;
    for (const Unit& u : masterUnits(ctx)) units.emplace(u.disa, u.red, u.mic, u.disaName, u.redName, u.micName);
    // Both names come from `red`, which took desc_disa from `disa`, so the names follow one source
    // down the hierarchy. Without a parent row they are left blank and the microred is still
    // written.
    auto red = parentNames(ctx, "red", {"cod_disa", "cod_red"}, {"desc_disa", "desc_red"});
    std::vector<std::vector<std::string>> rows;
    for (const auto& [d, r, m, disaName, redName, micName] : units) {
        auto it = red.find(joinKey({d, r}));
        if (it == red.end()) rows.push_back({d, r, m, "", "", micName});
        else rows.push_back({d, r, m, it->second[0], it->second[1], micName});
    }
    refill(ctx, "microred", rows, {"cod_disa", "cod_red", "cod_mic", "desc_disa", "desc_red", "desc_mic"});
}

// Copies the parent's names into each row of a geographic table (blank without a
// parent row), writing only the rows that change, then builds its index.
void refillParentNames(core::Context& ctx, const std::string& table, const std::string& parent,
                       const std::vector<std::string>& key, const std::vector<std::string>& names) {
    // The parent has to be filled already: for `dist` the department name is read from `prov`, not
    // from `dpto`. The name columns must exist under the same names in both tables.
    auto parents = parentNames(ctx, parent, key, names);
    dbf::Table t = dbf::Table::open(ctx.tables.pathOf(table));
    std::vector<int> k, n;
    for (const std::string& c : key) k.push_back(column(t, c));
    for (const std::string& c : names) n.push_back(column(t, c));
    std::vector<std::pair<size_t, std::vector<std::string>>> changes;
    t.forEach([&](const dbf::RowView& r) {
        std::string joined;
        for (int i : k) joined += core::rtrim(r.raw(i)) + '\x1F';
        auto it = parents.find(joined);
        std::vector<std::string> want = it == parents.end() ? std::vector<std::string>(names.size()) : it->second;
        for (size_t i = 0; i < n.size(); ++i)
            if (text(r, n[i]) != want[i]) {
                // `want` is moved away here, so the loop must end at the first difference; the
                // whole set of names is written for the row anyway.
                changes.emplace_back(r.recno(), std::move(want));
                return;
            }
    });
    for (const auto& [recno, want] : changes) {
        dbf::Record rec = t.read(recno);
        for (size_t i = 0; i < n.size(); ++i) rec[n[i]] = want[i];
        t.update(recno, rec);
    }
    buildIndex(t, table);
}

void indexOnly(core::Context& ctx, const std::string& name) {
    dbf::Table t = dbf::Table::open(ctx.tables.pathOf(name));
    buildIndex(t, name);
}

}  // namespace

std::string busyWindowsMessage(const std::vector<std::string>& windows) {
    std::string list;
    for (const std::string& w : windows) list += (list.empty() ? "" : ", ") + w;
    return "No se puede reindexar las tablas mientras estén abiertas estas ventanas: " + list +
           ". Ciérrelas e intente de nuevo.";
}

void upgradeSchema(core::Context& ctx) {
    // Exclusive use fails against our own shared handles too.
    ctx.tables.closeAll();
    step(ctx, "Actualización de la estructura de config", "config", [&] { upgradeConfig(ctx); });
    step(ctx, "Actualización de la estructura de emergencias", "emergencias", [&] { upgradeEmergencias(ctx); });
    step(ctx, "Actualización de la estructura de egresos", "egresos", [&] { upgradeEgresos(ctx); });
}

bool ExisteCampo(core::TableSet& tables, const std::string& column, const std::string& alias) {
    // Looks among the tables already open and opens none itself.
    core::TableSet::Slot* slot = tables.find(core::trim(alias));
    if (!slot) throw dbf::Error(dbf::ErrorCode::NotFound, "", "No hay una tabla abierta como " + core::trim(alias));
    return slot->table.hasField(core::trim(column));
}

void _bitacora(core::Context& ctx) {
    // The upgrade goes first, so _revision() meets the new layout.
    upgradeSchema(ctx);
    _revision(ctx);
}

void rebuildIndexes(core::Context& ctx) {
    struct Entry {
        const char* table;
        const char* message;
        std::function<void()> work;
    };
    // Each closure copies the name pointer, which stays valid because the names are string
    // literals; ctx is held by reference, and the closures run before this function returns.
    auto index = [&](const char* name) { return [&ctx, name] { indexOnly(ctx, name); }; };
    const Entry entries[] = {
        {"capitulo", "Reindexando Capitulo.dbf...", index("capitulo")},
        {"grupo", "Reindexando Grupo.dbf...", index("grupo")},
        {"categori", "Reindexando Categori.dbf...", index("categori")},
        {"cie10", "Reindexando Cie10.dbf...", index("cie10")},
        {"kabmesta", "Reindexando Kabmesta.dbf...",
         [&] {
             dbf::Table k = dbf::Table::open(ctx.tables.pathOf("kabmesta"));
             // Patched before its index is built, and before the three entries below read the
             // corrected codes and names from it.
             patchMaster(k);
             buildIndex(k, "kabmesta");
         }},
        {"disa", "Reindexando Disa.dbf...", [&] { rebuildDisa(ctx); }},
        {"red", "Reindexando Red.dbf...", [&] { rebuildRed(ctx); }},
        {"microred", "Reindexando Microred.dbf...", [&] { rebuildMicrored(ctx); }},
        {"ups", "Reindexando UPS.dbf...", index("ups")},
        {"dpto", "Reindexando Dpto.dbf...", index("dpto")},
        {"prov", "Reindexando Provincia.dbf...",
         [&] { refillParentNames(ctx, "prov", "dpto", {"cod_dpto"}, {"desc_dpto"}); }},
        {"dist", "Reindexando Distrito.dbf...",
         [&] { refillParentNames(ctx, "dist", "prov", {"cod_dpto", "cod_prov"}, {"desc_dpto", "desc_prov"}); }},
        {"financia", "Reindexando Financia.dbf...", index("financia")},
        {"etnias_grp", "Reindexando Etnias_grp.dbf...", index("etnias_grp")},
        {"etnias", "Reindexando Etnias.dbf...", index("etnias")},
        {"profesio", "Reindexando Profesio.dbf...", index("profesio")},
        {"etareo", "Reindexando Etareo.dbf...", index("etareo")},
        {"medicos", "Reindexando Medicos.dbf...", index("medicos")},
    };
    for (const Entry& e : entries) {
        ctx.ui.status(e.message, -1);
        step(ctx, std::string(e.message), e.table, e.work);
    }
}

void reindexa(core::Context& ctx, const std::vector<std::string>& windowsHoldingTables) {
    if (!windowsHoldingTables.empty()) {
        ctx.ui.message(busyWindowsMessage(windowsHoldingTables), "Aplicativo VAKO", core::Icon::Exclamation);
        return;
    }
    _bitacora(ctx);
    // A table that _revision() left open in ctx.tables would block the exclusive opens in
    // refill().
    ctx.tables.closeAll();
    rebuildIndexes(ctx);
    ctx.tables.closeAll();
    ctx.ui.status("Terminado la reindexacion de tablas", 0);
}

}  // namespace shell
