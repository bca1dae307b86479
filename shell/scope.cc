#include "shell/scope.h"

#include <sys/stat.h>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <random>

#include "core/professions.h"
#include "core/paths.h"
#include "core/text.h"
#include "dbf/error.h"
#include "dbf/files.h"
#include "dbf/index.h"
#include "dbf/temp_files.h"

namespace shell {

void miAmbito(core::Context& ctx) {
    core::Session& s = ctx.session;
    auto& slot = ctx.tables.open(1, "config", "config");
    bool found = false;
    slot.table.scan([&](const dbf::RowView& r) {
        dbf::Record row = r.record();
        if (!core::exactEquals(row.text("cf_estado"), "1")) return true;
        s.g_s_ambito = core::rtrim(row.text("cf_ambito"));
        s.g_n_periodo = row.number("cf_periodo");
        s.g_ccod_disa = core::rtrim(row.text("cf_disa"));
        s.g_ccod_red = core::rtrim(row.text("cf_red"));
        s.g_ccod_mred = core::rtrim(row.text("cf_micro"));
        s.g_crenipress = core::rtrim(row.text("cf_estab"));
        s.g_npdigita = 0;
        found = true;
        return false;
    });
    if (!found) s.unconfigure();
    ctx.tables.close(1);
}

std::string CArgumento(const std::string& text, int n) { return core::nthField(text, n); }

std::string NomArchTmp(const core::Context& ctx) {
    // What stopped runs left in the temporary folder goes before another name is taken.
    dbf::removeStaleWorkFiles(ctx.folders.temp);
    return dbf::workFileName(ctx.folders.temp);
}

void removeLeftovers(const core::Context& ctx) {
    const core::Folders& f = ctx.folders;
    dbf::removeStaleWorkFiles(f.temp);
    for (const std::string& folder :
         {f.data, f.tramaEgr, f.tramaEme, core::resolveNoCase(f.root + "Reportes"),
          core::resolveNoCase(f.root + "interfa/egresos/output"), core::resolveNoCase(f.root + "interfa/egresos/input"),
          core::resolveNoCase(f.root + "interfa/emergencia/output"),
          core::resolveNoCase(f.root + "interfa/emergencia/input")})
        dbf::removeStaleTempsIn(folder);
}

}  // namespace shell

namespace shell {
namespace {

// A table the rows of another reach by a key column of theirs, through its index.
struct Relation {
    dbf::Table* table = nullptr;
    dbf::Index* index = nullptr;
    std::shared_ptr<void> own;   // a handle of the relation's own, when it is not a slot's

    // The first row of the key; nothing without one (or without an index).
    std::optional<dbf::Record> row(std::string_view key) const {
        if (!table || !index) return std::nullopt;
        std::optional<size_t> at = index->seek(*table, {core::rtrim(key)});
        if (!at) return std::nullopt;
        return table->read(*at);
    }
};

Relation relationOf(core::TableSet::Slot* s) {
    if (!s) return {};
    return {&s->table, s->index ? &*s->index : nullptr, nullptr};
}

using Terms = std::vector<std::pair<std::string, std::string>>;

// The establishment master's unit fields: directorate, network, micro-network,
// department, province, district.
const std::array<const char*, 6> kMasterUnits = {"estcdisa", "estcred", "estcmicred", "estcdpto", "estcprov", "estcdist"};

// The scope's codes, in that order, as terms on the related row's unit fields.
Terms scopeTerms(int level, const std::array<std::string, 6>& codes, const std::array<const char*, 6>& fields) {
    std::vector<size_t> used;
    switch (level) {
    case 4: used = {0}; break;
    case 3: used = {0, 1}; break;
    case 2: used = {0, 1, 2}; break;
    case 6: used = {3}; break;
    case 7: used = {3, 4}; break;
    case 8: used = {3, 4, 5}; break;
    default: break;
    }
    Terms t;
    for (size_t i : used) t.push_back({fields[i], codes[i]});
    return t;
}

struct Scope {
    dbf::Date from, to;   // both days included
    int level = 5;
    std::string estab;    // level 1
    Terms terms;          // the other levels
};

using RowTest = std::function<bool(const dbf::RowView&)>;

// `fecegr` within the period, and the scope: at an establishment the row's `renipress`,
// at the other levels the terms on the row its key reaches (a row that reaches none
// fails them). Nothing when the table lacks one of those columns.
std::optional<RowTest> scopeFilter(const dbf::Table& data, const std::string& key, Relation related, Scope sc) {
    const int fecegr = data.fieldIndex("fecegr");
    const int renipress = data.fieldIndex("renipress");
    const int k = data.fieldIndex(key);
    if (fecegr < 0 || renipress < 0 || k < 0) return std::nullopt;
    return [=](const dbf::RowView& r) {
        dbf::Date d = r.date(fecegr);
        if (d.empty() || d < sc.from || sc.to < d) return false;
        if (sc.level == 1) return core::exactEquals(r.text(renipress), sc.estab);
        if (sc.terms.empty()) return true;
        std::optional<dbf::Record> m = related.row(r.text(k));
        if (!m) return false;   // a row of an establishment the related table does not know
        for (const auto& [col, want] : sc.terms)
            if (!m->has(col) || !core::exactEquals(m->text(col), want)) return false;
        return true;
    };
}

// The scope of the report criteria; nothing for a level outside 1 to 8.
std::optional<Scope> criteriaScope(const core::Session& s, const std::array<const char*, 6>& units) {
    int level = static_cast<int>(s.vm._vmnivel);
    if (level < 1 || level > 8) return std::nullopt;
    return Scope{s.vm._vmfechaini, s.vm._vmfechafin, level, s._ccodestab,
                 scopeTerms(level, {s._cdisa, s._cred, s._cmred, s._cdpto, s._cprov, s._cdist}, units)};
}

}  // namespace

bool SetFilterX(core::Context& ctx) {
    ctx.tables.opendbf("kabmesta");
    core::TableSet::Slot* data = ctx.tables.find("ladata");
    core::TableSet::Slot* master = ctx.tables.find("kabmesta");
    if (!data || !master) return false;
    std::optional<Scope> scope = criteriaScope(ctx.session, kMasterUnits);
    if (!scope) return false;
    std::optional<RowTest> test = scopeFilter(data->table, "renipress", relationOf(master), std::move(*scope));
    if (!test) return false;
    data->filter = std::move(*test);
    return true;
}

bool SetFilterD(core::Context& ctx) {
    core::TableSet::Slot* data = ctx.tables.slot(11);
    if (!data) return false;
    std::optional<Scope> scope =
        criteriaScope(ctx.session, {"cod_disa", "cod_red", "cod_mic", "cod_dpto", "cod_prov", "cod_dist"});
    if (!scope) return false;
    struct Own {
        dbf::Table table;
        dbf::Index index;
    };
    dbf::Table t = ctx.tables.openOwn("establec");
    dbf::Index ix = dbf::Index::build(t, {"cod_estab"});
    auto own = std::make_shared<Own>(Own{std::move(t), std::move(ix)});
    Relation establec{&own->table, &own->index, own};
    std::optional<RowTest> test = scopeFilter(data->table, "cod_estab", std::move(establec), std::move(*scope));
    if (!test) return false;
    data->filter = std::move(*test);
    return true;
}

void cmd(core::TableSet& tables) {
    tables.opendbf("egresos");
    for (const char* related : {"kabmesta", "medicos", "etnias"}) tables.opendbf(related);
    core::TableSet::Slot* data = tables.find("ladata");
    core::TableSet::Slot* medicos = tables.find("medicos");
    // Named before anything is kept, so a table without them says which one it lacks.
    for (const char* col : {"fecegr", "renipress", "financia", "codpsal", "etnia"}) data->table.field(col);
    tables.find("kabmesta")->table.field("estcdisa");
    medicos->table.field("cod_prof");
    const Scope y2016{{2016, 1, 1}, {2016, 12, 31}, 4, "", scopeTerms(4, {"33", "", "", "", "", ""}, kMasterUnits)};
    const RowTest scope = *scopeFilter(data->table, "renipress", relationOf(tables.find("kabmesta")), y2016);
    const int financia = data->table.fieldIndex("financia"), codpsal = data->table.fieldIndex("codpsal");
    const Relation professional = relationOf(medicos);
    data->filter = [=](const dbf::RowView& r) {
        if (!scope(r) || !core::exactEquals(r.text(financia), "02")) return false;
        std::optional<dbf::Record> m = professional.row(r.text(codpsal));
        return m && core::isPhysicianProfession(m->text("cod_prof"));
    };
}

}  // namespace shell

namespace shell {

std::string TablaRepo(core::Context& ctx) {
    std::string path = NomArchTmp(ctx);
    if (path.empty()) throw dbf::Error(dbf::ErrorCode::Io, ctx.folders.temp, "No hay nombres temporales libres");
    dbf::ownTemp(path);   // the caller erases it; a stopped run's goes all the same
    std::vector<dbf::Field> f = {dbf::Field::character("codigo", 6), dbf::Field::character("desc1", 80),
                                 dbf::Field::character("sexo", 1)};
    for (int i = 1; i <= 18; ++i) f.push_back(dbf::Field::numeric((i < 10 ? "col0" : "col") + std::to_string(i), 10));
    dbf::Table::create(path, f).close();
    return path;
}

bool opendbf_b(core::Context& ctx, const std::string& name) {
    std::string year = std::to_string(ctx.session.vm._vmfechaini.year);
    std::string path = ctx.session._pathanno + name + "_" + year + ".dbf";
    auto found = dbf::findNoCase(path);
    if (!found) {
        ctx.ui.message("El Año " + year + ", no ha sido importado ni procesado", "Aplicativo VAKO", core::Icon::Exclamation);
        return false;
    }
    ctx.tables.close(1);
    dbf::Table t = dbf::Table::open(*found);
    ctx.tables.adopt(1, "ladata", name, std::move(t));
    return true;
}

namespace {

// "DESCRIPCION." over the descriptions, then the same columns under "ATENDIDOS" and
// again under "ATENCIONES"; one row at zero.
ReportArray attendedAndAttentions(const std::vector<std::string>& columns, const std::string& row) {
    ReportArray a;
    std::vector<std::string> groups = {"DESCRIPCION."}, names = {""};
    for (const char* group : {"ATENDIDOS", "ATENCIONES"})
        for (size_t i = 0; i < columns.size(); ++i) {
            groups.push_back(i == 0 ? group : "");
            names.push_back(columns[i]);
        }
    a.headings = {std::move(groups), std::move(names)};
    a.rows.push_back({row, std::vector<double>(2 * columns.size(), 0.0)});
    return a;
}

}  // namespace

ReportArray ReDimArrM1(core::Context& ctx) {
    ctx.tables.opendbf("etareo");
    core::TableSet::Slot* etareo = ctx.tables.find("etareo");
    dbf::Table& t = etareo->table;
    const int reporte = t.fieldIndex("reporte"), abrev = t.fieldIndex("eta_abrev");
    if (reporte < 0 || abrev < 0)
        throw dbf::Error(dbf::ErrorCode::NoSuchField, t.path(), "La tabla de grupos etáreos no tiene sus campos");
    std::vector<std::string> columns = {"TOTAL"};
    for (size_t recno : etareo->index->ordered(t)) {
        dbf::Record r = t.read(recno);
        if (core::exactEquals(r[static_cast<size_t>(reporte)].text(), ctx.session.vm._vmgrupoetareo))
            columns.push_back(core::rtrim(r[static_cast<size_t>(abrev)].text()));
    }
    return attendedAndAttentions(columns, "TOTAL");
}

ReportArray ReDimArrM2() { return attendedAndAttentions({"TOTAL", "MASCULINO", "FEMENINO"}, "TOTAL GENERAL"); }

}  // namespace shell
