#include "reports/monthly.h"

#include <set>

#include "core/categories.h"
#include "core/text.h"

namespace reports {
namespace {

using core::exactEquals;
using core::rtrim;

bool emergencies(const std::string& xtabla) { return exactEquals(xtabla, "emergencias"); }

std::string masterText(const Place& p, const char* field) { return p.row ? rtrim(p.row->text(field)) : std::string(); }

// The hospital categories of the zero rows: those of the records but "I-3".
bool zeroRowCategory(const std::string& estccat) {
    return core::isHospitalCategory(estccat) && !exactEquals(estccat, "I-3");
}

// Whether a master row lies in the scope of the zero rows (none at the geographic levels).
bool inZeroRowScope(const core::Session& s, int scope, const Place& p) {
    switch (scope) {
    case 5: return true;
    case 4: return exactEquals(p.estcdisa, s._cdisa);
    case 3: return exactEquals(p.estcdisa, s._cdisa) && exactEquals(p.estcred, s._cred);
    case 2:
        return exactEquals(p.estcdisa, s._cdisa) && exactEquals(p.estcred, s._cred) && exactEquals(p.estcmicred, s._cmred);
    case 1: return exactEquals(p.estcests, s._ccodestab);
    default: return false;
    }
}

// `p_ReportesY`: a row of zeros for each hospital-category establishment of the scope
// (`estcins` other than "02") that is the `filler` of no row.
std::vector<RowTexts> zeroRows(const UnitRun& run) {
    std::set<std::string> fillers;
    for (const WorkRow& w : run.rows)
        if (!w.texts.between.empty()) fillers.insert(rtrim(w.texts.between[0]));
    std::vector<RowTexts> out;
    for (const Place& p : run.places.all) {
        if (!p.row) continue;
        const std::string cat = masterText(p, "estccat");
        if (!zeroRowCategory(cat) || exactEquals(masterText(p, "estcins"), "02")) continue;
        if (fillers.count(rtrim(p.estcests)) || !inZeroRowScope(*run.session, run.scope, p)) continue;
        out.push_back({p.nestedCode(), "_____" + p.esttdscl, {p.estcests, cat}});
    }
    return out;
}

// One count per record in the column of its discharge month.
std::function<Counter(const ReportSource&, const UnitRun&)> byMonth() {
    return [](const ReportSource& src, const UnitRun&) {
        const StoredText fecegr = StoredText::of(src.schema(), "fecegr");
        return Counter([fecegr](const dbf::RowView& rec, const Place&, const CountTargets& to) {
            const std::string_view d = fecegr.get(rec.data());
            const int month = (d[4] - '0') * 10 + (d[5] - '0');   // the filter admitted a real day
            ++to.row[month - 1];
        });
    };
}

// The row of a unit in the scope programs: the list values of the level, the code with
// one more "_" but at the national scope; at scope levels 4 and 3 an establishment
// row with a counted record keeps the list code itself.
std::optional<RowTexts> scopeRow(const ListedUnit& u) {
    const Place& p = *u.listedBy;
    if (u.level == level::Establishment) {
        const std::string code = p.nestedCode();
        const bool own = u.scope == 5 || ((u.scope == 4 || u.scope == 3) && u.counted);
        return RowTexts{own ? code : "_" + code, "_____" + p.esttdscl, {p.estcests, masterText(p, "estccat")}};
    }
    return RowTexts{u.scope == 5 ? u.key : "_" + u.key, u.description, {p.estcests, ""}};
}

// The row of `r_egr_meses`: "_" + the unit key; at scope levels 4 and 3 an establishment
// row with a counted record takes the nested code.
std::optional<RowTexts> oldestRow(const ListedUnit& u) {
    if (u.level != level::Establishment) return RowTexts{"_" + u.key, u.description, {}};
    const bool nested = (u.scope == 4 || u.scope == 3) && u.counted;
    return RowTexts{nested ? u.countedBy->nestedCode() : "_" + u.key, "_____" + u.listedBy->esttdscl, {}};
}

// The passes of the scope programs: below the national scope the units come from every
// record on file in the listing restriction.
std::vector<Pass> scopePasses(const core::Session& s, bool directoratesFirst, bool directoratesOnly) {
    const int scope = scopeLevel(s);
    if (scope != 5) {
        std::vector<Pass> out;
        for (int l : standardPassLevels(s)) out.push_back(Pass{l, ListFrom::OnFile, true});
        return out;
    }
    if (exactEquals(s._cnivelactual, "G")) return {Pass{level::Department, ListFrom::Source, false}};
    if (directoratesOnly) return {Pass{level::Directorate, ListFrom::Source, false}};
    // The older program's establishment pass finds the source without its filter.
    if (directoratesFirst)
        return {Pass{level::Directorate, ListFrom::Source, false}, Pass{level::Establishment, ListFrom::OnFile, false}};
    return {Pass{level::Establishment, ListFrom::Source, false}};
}

std::vector<SheetColumn> monthColumns(bool withCategory) {
    std::vector<SheetColumn> c = {{"codigo", "codigo", 15}, {"descrip", "descrip", 50}, {"filler", "filler", 0},
                                  {"filler", "filler", 0}};
    if (withCategory) c.push_back({"cat", "cat", 10});
    static const char* months[] = {"Ene", "Feb", "Mar", "Abr", "May", "Jun", "Jul", "Ago", "Set", "Oct", "Nov", "Dic"};
    for (int i = 0; i < 12; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "col%03d", i + 1);
        c.push_back({name, months[i], 6});
    }
    return c;
}

}  // namespace

UnitRowReport monthlyTotals(const core::Session& s, MonthlyProgram program, const std::string& xtabla) {
    const bool older = program != MonthlyProgram::Scope && program != MonthlyProgram::Establishment;
    const bool eme = !older && emergencies(xtabla);
    UnitRowReport r;
    r.table = eme ? "emergencias" : "egresos";
    r.templateName = eme ? "R02_Eme_Meses" : "R02_Egr_Meses";
    r.countColumns = 12;
    r.counter = byMonth();
    r.headerSheet = r.rowsSheet = "Hoja1";
    r.dateCell = workbook::parseCell(program == MonthlyProgram::Oldest ? "P2" : "Q2");
    r.sortTo = 34;   // AH
    r.columns = monthColumns(program != MonthlyProgram::Oldest);
    // Where the period, scope (or establishment) and criteria captions go.
    struct Cells {
        const char *period, *label, *entity, *criteria;
    };
    Cells cells{"G5", nullptr, "G6", "G7"};

    switch (program) {
    case MonthlyProgram::Scope:
    case MonthlyProgram::OlderScope:
        r.program = program == MonthlyProgram::Scope ? "r_tot_meses_t" : "r_egr_meses_t";
        r.between = {dbf::Field::character("filler", 10), dbf::Field::character("cat", 15)};
        r.passes = scopePasses(s, program == MonthlyProgram::OlderScope, false);
        r.row = scopeRow;
        // The zero rows of the scope levels 1 to 5; none at the geographic levels.
        r.moreRows = zeroRows;
        r.firstRow = 10;
        if (program == MonthlyProgram::OlderScope) cells = {"J5", nullptr, "J6", "J7"};
        break;
    case MonthlyProgram::Establishment:
    case MonthlyProgram::OlderEstablishment:
        r.program = program == MonthlyProgram::Establishment ? "r_tot_meses_e" : "r_egr_meses_e";
        r.descripWidth = 70;
        r.between = {dbf::Field::character("filler", 1), dbf::Field::character("cat", 15)};
        r.passes = {Pass{level::Establishment, ListFrom::Source, false}};
        r.row = [](const ListedUnit& u) {
            return std::optional<RowTexts>(
                RowTexts{"_" + u.key, u.listedBy->esttdscl, {"", masterText(*u.listedBy, "estccat")}});
        };
        r.caption = [](const ListedUnit& u) {
            return core::padRight(u.key, 10) + " - " + core::padRight(u.listedBy->esttdscl, 70);
        };
        r.firstRow = program == MonthlyProgram::Establishment ? 10 : 11;
        cells = program == MonthlyProgram::Establishment ? Cells{"G5", "F6", "G6", "G7"} : Cells{"J5", "I6", "J6", "J7"};
        break;
    case MonthlyProgram::Oldest:
        r.program = "r_egr_meses";
        r.passes = scopePasses(s, false, true);
        r.row = oldestRow;
        r.firstRow = 11;
        cells = {"I5", nullptr, "I6", "I7"};
        break;
    }
    const bool establishment = cells.label != nullptr;
    r.header = [cells, establishment](const ReportRun& run) {
        const core::Session& se = run.ctx.session;
        std::vector<HeaderCell> h = {HeaderCell::at(cells.period, se._cperiodo)};
        if (establishment) h.push_back(HeaderCell::at(cells.label, "Establecimiento :"));
        h.push_back(HeaderCell::at(cells.entity, establishment ? run.leess : se._centinombre));
        h.push_back(HeaderCell::at(cells.criteria, run.ccriterio));
        return h;
    };
    return r;
}

ReportOutcome r_tot_meses_t(core::Context& ctx, const FilterView& view, const std::string& xtabla) {
    return runReport(ctx, view, unitRowDefinition(monthlyTotals(ctx.session, MonthlyProgram::Scope, xtabla)));
}
ReportOutcome r_tot_meses_e(core::Context& ctx, const FilterView& view, const std::string& xtabla) {
    return runReport(ctx, view, unitRowDefinition(monthlyTotals(ctx.session, MonthlyProgram::Establishment, xtabla)));
}
ReportOutcome r_egr_meses_e(core::Context& ctx, const FilterView& view) {
    return runReport(ctx, view, unitRowDefinition(monthlyTotals(ctx.session, MonthlyProgram::OlderEstablishment)));
}
ReportOutcome r_egr_meses_t(core::Context& ctx, const FilterView& view) {
    return runReport(ctx, view, unitRowDefinition(monthlyTotals(ctx.session, MonthlyProgram::OlderScope)));
}
ReportOutcome r_egr_meses(core::Context& ctx, const FilterView& view) {
    return runReport(ctx, view, unitRowDefinition(monthlyTotals(ctx.session, MonthlyProgram::Oldest)));
}

}  // namespace reports
