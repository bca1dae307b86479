#include "shell/scope.h"

#include "core/paths.h"
#include "core/text.h"
#include "dbf/files.h"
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

bool SetFilterX(core::Context& ctx) {
    ctx.tables.opendbf("kabmesta");
    core::TableSet::Slot* data = ctx.tables.find("ladata");
    core::TableSet::Slot* master = ctx.tables.find("kabmesta");
    if (!data || !master) return false;
    const core::Session& s = ctx.session;
    int level = static_cast<int>(s.vm._vmnivel);
    if (level < 1 || level > 8) return false;
    const dbf::Date from = s.vm._vmfechaini, to = s.vm._vmfechafin;
    const int fecegr = data->table.fieldIndex("fecegr");
    const int renipress = data->table.fieldIndex("renipress");
    if (fecegr < 0 || renipress < 0) return false;
    // Column comparisons against the master row of each record's establishment.
    std::vector<std::pair<std::string, std::string>> conditions;
    switch (level) {
    case 4: conditions = {{"estcdisa", s._cdisa}}; break;
    case 3: conditions = {{"estcdisa", s._cdisa}, {"estcred", s._cred}}; break;
    case 2: conditions = {{"estcdisa", s._cdisa}, {"estcred", s._cred}, {"estcmicred", s._cmred}}; break;
    case 6: conditions = {{"estcdpto", s._cdpto}}; break;
    case 7: conditions = {{"estcdpto", s._cdpto}, {"estcprov", s._cprov}}; break;
    case 8: conditions = {{"estcdpto", s._cdpto}, {"estcprov", s._cprov}, {"estcdist", s._cdist}}; break;
    default: break;
    }
    const std::string estab = s._ccodestab;
    dbf::Table* kab = &master->table;
    dbf::Index* kabIndex = master->index ? &*master->index : nullptr;
    data->filter = [=](const dbf::RowView& r) {
        dbf::Date d = r.date(fecegr);
        if (d.empty() || d < from || to < d) return false;
        std::string code = r.text(renipress);
        if (level == 1) return core::exactEquals(code, estab);
        if (conditions.empty()) return true;
        if (!kabIndex) return false;
        auto row = kabIndex->seek(*kab, {core::rtrim(code)});
        if (!row) return false;   // a record of an establishment the master does not know
        dbf::Record m = kab->read(*row);
        for (const auto& [col, want] : conditions)
            if (!m.has(col) || !core::exactEquals(m.text(col), want)) return false;
        return true;
    };
    return true;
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

}  // namespace shell
