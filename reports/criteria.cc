/*
 * Keeps the saved report criteria in the session and the captions and button states of the filter
 * window in step. Choosing a value runs a window through choose(), stores the reply in the
 * settings, and calls a routine ending in 1 that rebuilds the view from those settings. That
 * second half works on its own for saved criteria, and it resets codes that their tables no longer
 * hold. The scope is a level plus a ";" separated string of code and name pairs, which p_Ambito1
 * decodes into the session's separate codes.
 */
#include "reports/criteria.h"

#include <sys/stat.h>

#include <filesystem>

#include "core/categories.h"
#include "core/text.h"

namespace reports {
namespace {

using core::exactEquals;
using core::trim;

std::string field(const std::string& text, int n) { return trim(core::nthField(text, n)); }

std::string twoDigits(int v) {
    char b[8];
    std::snprintf(b, sizeof b, "%02d", v);
    return b;
}

// The stored ";" form of a scope unit; a value that holds ";" cannot be stored.
bool joinScope(const std::vector<std::string>& fields, std::string& out) {
    out.clear();
    for (size_t i = 0; i < fields.size(); ++i) {
        // On refusal out may hold the fields joined so far, so callers use it only after a true
        // result.
        if (fields[i].find(';') != std::string::npos) return false;
        if (i) out += ';';
        out += fields[i];
    }
    return true;
}

}  // namespace

// The list is built once, on first use. Codes count up from "1" in the order of
// kHospitalCategories, so reordering that list would change what a saved code means.
const std::vector<CategoryRow>& categoryRows() {
    static const std::vector<CategoryRow> rows = [] {
        std::vector<CategoryRow> r = {{"- - -", "0"}};
        char code = '1';
        for (std::string_view c : core::kHospitalCategories) r.push_back({std::string(c), std::string(1, code++)});
        r.push_back({" Todos", "9"});
        return r;
    }();
    return rows;
}

// An unknown code gives an empty text rather than the "- - -" row.
std::string categoryText(const std::string& code) {
    for (const CategoryRow& r : categoryRows())
        if (code == r.code) return r.text;
    return {};
}

std::string dcmonth(const dbf::Date& d) {
    static const char* names[] = {"ENERO", "FEBRERO", "MARZO", "ABRIL", "MAYO", "JUNIO", "JULIO", "AGOSTO",
                                  "SETIEMBRE", "OCTUBRE", "NOVIEMBRE", "DICIEMBRE"};
    // The month is checked before it is used as an array index; an empty or impossible date gives
    // an empty name.
    if (d.empty() || d.month < 1 || d.month > 12) return {};
    return names[d.month - 1];
}

std::vector<std::string> Criteria::choose(const std::string& window) {
    // Having no chooser looks the same as a cancelled window: callers that test the reply change
    // nothing.
    return chooser_ ? chooser_(window) : std::vector<std::string>{};
}

void Criteria::zona(const std::string& window, int level) {
    std::vector<std::string> reply = choose(window);
    if (reply.empty()) return;
    std::string unit;
    // The unit is checked before anything is stored, so a refused choice leaves the previous scope
    // whole.
    if (!joinScope(reply, unit)) {
        ctx_.ui.message("El valor elegido contiene \";\" y no se puede guardar como ámbito. VERIFIQUE", "Aplicativo VAKO",
                        core::Icon::Exclamation);
        return;
    }
    ctx_.session.vm._vmnivel = level;
    ctx_.session.vm._vmentorno = unit;
    p_Ambito1();
}

// Levels 1 to 4 are the administrative side, from the establishment up, and 6 to 8 the geographic
// side, from the widest down. Level 5 means no scope and has no window, so it falls to the
// default.
void Criteria::ZonaTrab(int level) {
    switch (level) {
    case 4: zona("hdisa", 4); break;
    case 3: zona("hred", 3); break;
    case 2: zona("hmicrred", 2); break;
    case 1: zona("hestable", 1); break;
    case 6: zona("hdpto", 6); break;
    case 7: zona("hprov", 7); break;
    case 8: zona("hdist", 8); break;
    default: break;
    }
}

// Decodes the level and unit string by position. Administrative units hold up to four code and
// name pairs, geographic ones up to three. All codes and captions are cleared first, since a wider
// scope fills fewer of them and would otherwise keep codes from the earlier one.
void Criteria::p_Ambito1() {
    core::Session& s = ctx_.session;
    const std::string& e = s.vm._vmentorno;
    int L = static_cast<int>(s.vm._vmnivel);
    s._cdisa.clear(); s._cred.clear(); s._cmred.clear(); s._ccodestab.clear();
    s._cdpto.clear(); s._cprov.clear(); s._cdist.clear();
    FilterView& v = view;
    v.txtDisa = v.txtRed = v.txtMRed = v.txtEstab = v.txtDpto = v.txtProv = v.txtDist = "- - -";
    if (L >= 1 && L <= 4) {
        s._cdisa = field(e, 1);
        v.txtDisa = field(e, 2);
        // This changes only when a scope is set; at level 5 the side picked in tituloDblClick
        // stays.
        s._cnivelactual = "A";
    }
    if (L >= 1 && L <= 3) {
        s._cred = field(e, 3);
        // Code "00" means no unit at this step, so the caption remains "- - -" although the code
        // itself is kept.
        if (s._cred != "00") v.txtRed = field(e, 4);
    }
    if (L == 1 || L == 2) {
        s._cmred = field(e, 5);
        if (s._cmred != "00") v.txtMRed = field(e, 6);
    }
    if (L == 1) {
        s._ccodestab = field(e, 7);
        v.txtEstab = field(e, 8);
    }
    if (L >= 6 && L <= 8) {
        s._cdpto = field(e, 1);
        v.txtDpto = field(e, 2);
        s._cnivelactual = "G";
        if (L >= 7) {
            s._cprov = field(e, 3);
            v.txtProv = field(e, 4);
        }
        if (L == 8) {
            s._cdist = field(e, 5);
            v.txtDist = field(e, 6);
        }
    }
    // A "00" code lifts the scope to the nearest real unit. Level 2 with microred "00" and red
    // "05" becomes level 3; with red "00" as well it becomes 4. The unit string is not shortened,
    // which does no harm to this decoding because surplus fields are not read.
    int final = L;
    if (L == 3 && s._cred == "00") final = 4;
    if (L == 2 && s._cmred == "00") final = s._cred == "00" ? 4 : 3;
    s.vm._vmnivel = final;
    switch (final) {
    case 1: s._centinombre = v.txtEstab; break;
    case 2: s._centinombre = "MICRORED: " + v.txtMRed; break;
    case 3: s._centinombre = "RED: " + v.txtRed; break;
    case 4: s._centinombre = v.txtDisa; break;
    case 6: s._centinombre = v.txtDpto; break;
    case 7: s._centinombre = v.txtDpto + " - " + v.txtProv; break;
    case 8: s._centinombre = v.txtDpto + " - " + v.txtProv + " - " + v.txtDist; break;
    default: s._centinombre = "- - -"; break;
    }
    v.cmdDisaBorrar = final >= 1 && final <= 4;
    // At level 1 the red and microred buttons depend on real codes, because an establishment can
    // have "00" for either.
    v.cmdRedBorrar = (final == 2 || final == 3) || (final == 1 && s._cred != "00");
    v.cmdMicroredBorrar = final == 2 || (final == 1 && s._cmred != "00");
    v.cmdEstablecimientoBorrar = final == 1;
    v.cmdDptoBorrar = final >= 6 && final <= 8;
    v.cmdProvBorrar = final == 7 || final == 8;
    v.cmdDistBorrar = final == 8;
    v.cboTipoEstablecimientoEnabled = final != 1;
    // A single establishment leaves nothing for the category to filter, so the saved category is
    // overwritten with "0" along with the combo being disabled.
    p_TipoEstablecimiento(final == 1 ? "0" : s.vm._vmcatestablecimiento);
    p_Ambito2();
}

// The asterisk marks the active side; any other value of _cnivelactual leaves both titles as they
// were.
void Criteria::p_Ambito2() {
    if (ctx_.session._cnivelactual == "A") {
        view.titleAdministrativo = "Ámbito Administrativo (*)";
        view.titleGeografico = "Ámbito Geográfico";
    } else if (ctx_.session._cnivelactual == "G") {
        view.titleAdministrativo = "Ámbito Administrativo";
        view.titleGeografico = "Ámbito Geográfico (*)";
    }
}

void Criteria::tituloDblClick(const std::string& nivel) {
    double level = ctx_.session.vm._vmnivel;
    // Only a single establishment or no scope lets the user pick the side; at the other levels the
    // scope decides. At level 1 the next p_Ambito1 sets "A" again.
    if (level != 1 && level != 5) return;
    ctx_.session._cnivelactual = nivel;
    p_Ambito2();
}

// Removes one code and name pair and widens the scope to newLevel. "01;X;02;Y" becomes "01;X;02"
// and then "01;X", which is what level 4 reads. When no separator is left, the string becomes
// empty.
void Criteria::dropLastTwo(int newLevel) {
    std::string& e = ctx_.session.vm._vmentorno;
    for (int i = 0; i < 2; ++i) {
        size_t semi = e.find_last_of(';');
        e = semi == std::string::npos ? std::string() : e.substr(0, semi);
    }
    ctx_.session.vm._vmnivel = newLevel;
    p_Ambito1();
}

// Level 5 with an empty unit is the state without scope. p_DptoNo shares it, since both sides use
// the same level and unit settings.
void Criteria::p_DisaNo() {
    ctx_.session.vm._vmnivel = 5;
    ctx_.session.vm._vmentorno.clear();
    p_Ambito1();
}
void Criteria::p_RedNo() { dropLastTwo(4); }
void Criteria::p_MicroRedNo() { dropLastTwo(3); }
void Criteria::p_EstablecimientoNo() { dropLastTwo(2); }
void Criteria::p_DptoNo() { p_DisaNo(); }
void Criteria::p_ProvNo() { dropLastTwo(6); }
void Criteria::p_DistNo() { dropLastTwo(7); }

void Criteria::p_TipoEstablecimiento(const std::string& code) {
    ctx_.session.vm._vmcatestablecimiento = code;
    p_TipoEstablecimiento1();
}

void Criteria::p_TipoEstablecimiento1() { view.cboTipoEstablecimiento = ctx_.session.vm._vmcatestablecimiento; }

// Gives the caption of the first matching row. A missing table and a missing row both return false
// and leave out unchanged, and the callers answer either by resetting their code.
bool Criteria::lookup(const std::string& table, const std::function<bool(const dbf::Record&)>& match,
                      const std::function<std::string(const dbf::Record&)>& caption, std::string& out) {
    if (!ctx_.tables.exists(table)) return false;
    dbf::Table t = ctx_.tables.openOwn(table);
    bool found = false;
    t.scan([&](const dbf::RowView& r) {
        dbf::Record rec = r.record();
        if (!match(rec)) return true;
        out = caption(rec);
        found = true;
        return false;
    });
    return found;
}

void Criteria::p_Servicio1() {
    // code refers to the saved setting itself, so when the lookup fails the criterion is switched
    // off in the settings, not just in the view. The routines below for the other coded criteria
    // follow the same pattern.
    std::string& code = ctx_.session.vm._vmservicio;
    view.txtUPS = "- - -";
    if (code != "000000") {
        std::string cap;
        if (lookup("ups", [&](const dbf::Record& r) { return exactEquals(r.text("codups"), code); },
                   [](const dbf::Record& r) { return r.text("desupsesp"); }, cap))
            view.txtUPS = cap;
        else
            code = "000000";
    }
    view.cmdUPSBorrar = code != "000000";
}

void Criteria::p_Servicio2() {
    ctx_.session.vm._vmservicio = "000000";
    p_Servicio1();
}

void Criteria::p_GrupoProfesional1() {
    std::string& code = ctx_.session.vm._vmgrupoprofesional;
    // p_Personal1 writes this same caption and button, so when both run, the later one decides
    // what is shown.
    view.txtPersonal = "- - -";
    if (code != "00") {
        std::string cap;
        if (lookup("profesio", [&](const dbf::Record& r) { return exactEquals(r.text("cod_prof"), code); },
                   [](const dbf::Record& r) { return "Grupo: " + r.text("desc_prof"); }, cap))
            view.txtPersonal = cap;
        else
            code = "00";
    }
    view.cmdPersonalBorrar = code != "00";
}

void Criteria::p_GrupoProfesional2() {
    core::ReportSettings& vm = ctx_.session.vm;
    vm._vmgrupoprofesional = "00";
    vm._vmpersonal = "00000000000";
    vm._vmgrupomedicos = false;
    p_GrupoProfesional1();
}

void Criteria::p_Personal1() {
    std::string& code = ctx_.session.vm._vmpersonal;
    view.txtPersonal = "- - -";
    if (code != "00000000000") {
        std::string cap;
        if (lookup("medicos", [&](const dbf::Record& r) { return exactEquals(r.text("codpsal"), code); },
                   [](const dbf::Record& r) { return r.text("nombre"); }, cap))
            view.txtPersonal = cap;
        else
            code = "00000000000";
    }
    view.cmdPersonalBorrar = code != "00000000000";
}

// The group, the person and the doctors-only flag exclude one another, so choosing this one clears
// the other two. No table is consulted.
void Criteria::p_GrupoMedicos() {
    core::ReportSettings& vm = ctx_.session.vm;
    vm._vmgrupoprofesional = "00";
    vm._vmpersonal = "00000000000";
    vm._vmgrupomedicos = true;
    view.txtPersonal = "Solo MEDICOS";
    view.cmdPersonalBorrar = true;
}

void Criteria::p_Financiador1() {
    std::string& code = ctx_.session.vm._vmfinanciador;
    view.txtFinanciador = "- - -";
    if (code != "00") {
        std::string cap;
        // Rows whose estado is not 1 do not count, so a saved code is reset once its row is no
        // longer in that state.
        if (lookup("financia",
                   [&](const dbf::Record& r) { return r.number("estado") == 1 && trim(r.text("financia")) == code; },
                   [](const dbf::Record& r) { return r.text("desfina"); }, cap))
            view.txtFinanciador = cap;
        else
            code = "00";
    }
    view.cmdFinanciadorBorrar = code != "00";
}

void Criteria::p_Financiador2() {
    ctx_.session.vm._vmfinanciador = "00";
    p_Financiador1();
}

void Criteria::p_GrupoEtnico1() {
    std::string& code = ctx_.session.vm._vmgrupoetnico;
    view.txtEtnia = "- - -";
    if (code != "00") {
        std::string cap;
        if (lookup("etnias_grp", [&](const dbf::Record& r) { return exactEquals(r.text("codgen"), code); },
                   [](const dbf::Record& r) { return "Grupo: " + r.text("pertetnia"); }, cap))
            view.txtEtnia = cap;
        else
            code = "00";
    }
    view.cmdEtniaBorrar = code != "00";
}

void Criteria::p_GrupoEtnico2() {
    // Both settings are cleared because the group and the single etnia share one caption and one
    // button.
    ctx_.session.vm._vmgrupoetnico = "00";
    ctx_.session.vm._vmetnia = "00";
    p_GrupoEtnico1();
}

void Criteria::p_Etnia1() {
    std::string& code = ctx_.session.vm._vmetnia;
    view.txtEtnia = "- - -";
    if (code != "00") {
        std::string cap;
        if (lookup("etnias", [&](const dbf::Record& r) { return exactEquals(r.text("codetni"), code); },
                   [](const dbf::Record& r) { return r.text("desetni"); }, cap))
            view.txtEtnia = cap;
        else
            code = "00";
    }
    view.cmdEtniaBorrar = code != "00";
}

void Criteria::p_Servicio() {
    auto reply = choose("hups_f");
    if (reply.empty()) return;
    // The reply is checked against the table like a saved code, so a value that is not found there
    // ends as "000000".
    ctx_.session.vm._vmservicio = trim(reply[0]);
    p_Servicio1();
}

void Criteria::p_GrupoProfesional() {
    auto reply = choose("hgrupoprofesional");
    if (reply.empty()) return;
    ctx_.session.vm._vmgrupoprofesional = trim(reply[0]);
    p_GrupoProfesional1();
    // The other two settings are reset directly. Calling p_Personal1 for this would put "- - -"
    // over the group caption just written.
    ctx_.session.vm._vmpersonal = "00000000000";
    ctx_.session.vm._vmgrupomedicos = false;
}

void Criteria::p_Personal() {
    auto reply = choose("hpersonal_f");
    if (reply.empty()) return;
    ctx_.session.vm._vmpersonal = trim(reply[0]);
    p_Personal1();
    ctx_.session.vm._vmgrupoprofesional = "00";
    ctx_.session.vm._vmgrupomedicos = false;
}

void Criteria::p_Financiador() {
    auto reply = choose("hfinanciador");
    if (reply.empty()) return;
    ctx_.session.vm._vmfinanciador = trim(reply[0]);
    p_Financiador1();
}

void Criteria::p_GrupoEtnico() {
    auto reply = choose("hgrupoetnico");
    if (reply.empty()) return;
    ctx_.session.vm._vmgrupoetnico = trim(reply[0]);
    p_GrupoEtnico1();
    // Set directly, as p_Etnia1 would overwrite the shared caption.
    ctx_.session.vm._vmetnia = "00";
}

void Criteria::p_Etnia() {
    auto reply = choose("hetnia_f");
    if (reply.empty()) return;
    ctx_.session.vm._vmetnia = trim(reply[0]);
    p_Etnia1();
    ctx_.session.vm._vmgrupoetnico = "00";
}

void Criteria::p_Periodo() {
    // The reply only tells whether the window was accepted; the dates are read from the settings,
    // not from the reply.
    if (choose("hperiodo").empty()) return;
    p_Periodo1();
}

// The caption drops what both dates share: "03 MARZO 2016" for one day, "01-15 MARZO 2016" within
// a month, "20-MARZO AL 10-ABRIL 2016" across months. The year, and with it the data folder in
// _pathanno, comes from the start date.
void Criteria::p_Periodo1() {
    core::Session& s = ctx_.session;
    const dbf::Date& a = s.vm._vmfechaini;
    const dbf::Date& b = s.vm._vmfechafin;
    std::string year = std::to_string(a.year);
    if (a.month == b.month && a.day == b.day)
        s._cperiodo = twoDigits(a.day) + " " + dcmonth(a) + " " + year;
    else if (a.month == b.month)
        s._cperiodo = twoDigits(a.day) + "-" + twoDigits(b.day) + " " + dcmonth(a) + " " + year;
    else
        s._cperiodo = twoDigits(a.day) + "-" + dcmonth(a) + " AL " + twoDigits(b.day) + "-" + dcmonth(b) + " " + year;
    view.txtPeriodo = s._cperiodo;
    s._pathanno = ctx_.folders.root + year + "/";
    std::error_code ec;
    // The error code overload keeps a failure to create the folder from throwing here.
    std::filesystem::create_directories(ctx_.folders.temp, ec);
}

void Criteria::p_Edad() {
    // The reply is ignored and the caption is rebuilt in every case, because the choice and the
    // names are taken from the settings.
    choose("hetareox");
    p_Edad1();
}

void Criteria::p_Edad1() {
    core::ReportSettings& vm = ctx_.session.vm;
    int n = 0;
    // "904" gives 4. Text of another form, or a set whose name is blank, falls back to "901".
    if (vm._vmgrupoetareo.size() == 3 && vm._vmgrupoetareo.compare(0, 2, "90") == 0 && vm._vmgrupoetareo[2] >= '1')
        n = vm._vmgrupoetareo[2] - '0';
    if (n == 0 || core::isBlank(vm.grupoEtareo(n))) {
        vm._vmgrupoetareo = "901";
        n = 1;
    }
    view.txtEdad = "Según " + vm.grupoEtareo(n);
}

// Sets the starting scope from g_s_ambito: "1" takes the establishment's own row, "2" to "4" take
// the codes of the active config row and look up their names. Each early return comes before the
// settings are written, so a missing table or row leaves the scope as it was.
void Criteria::filtros_eess() {
    core::Session& s = ctx_.session;
    auto open = [&](const std::string& name) -> std::optional<dbf::Table> {
        if (!ctx_.tables.exists(name)) return std::nullopt;
        return ctx_.tables.openOwn(name);
    };
    auto first = [](dbf::Table& t, const std::function<bool(const dbf::Record&)>& match) -> std::optional<dbf::Record> {
        std::optional<dbf::Record> out;
        t.scan([&](const dbf::RowView& r) {
            dbf::Record rec = r.record();
            if (!match(rec)) return true;
            out = std::move(rec);
            return false;
        });
        return out;
    };
    std::string unit;
    if (s.g_s_ambito == "1") {
        auto k = open("kabmesta");
        if (!k) return;
        auto row = first(*k, [&](const dbf::Record& r) { return exactEquals(r.text("estcests"), s.g_crenipress); });
        if (!row) return;
        std::vector<std::string> f;
        // The column order matters: p_Ambito1 reads these as code and name pairs at positions 1 to
        // 8.
        for (const char* c : {"estcdisa", "estdisa", "estcred", "estred", "estcmicred", "estmred", "estcests", "esttdscl"})
            f.push_back(row->text(c));
        if (!joinScope(f, unit)) return;
        s.vm._vmnivel = 1;
    } else if (s.g_s_ambito == "2" || s.g_s_ambito == "3" || s.g_s_ambito == "4") {
        auto cfg = open("config");
        if (!cfg) return;
        auto row = first(*cfg, [](const dbf::Record& r) { return exactEquals(r.text("cf_estado"), "1"); });
        if (!row) return;
        std::string d = row->text("cf_disa"), r = row->text("cf_red"), m = row->text("cf_micro");
        auto name = [&](const char* table, const char* col, const std::function<bool(const dbf::Record&)>& match) {
            auto t = open(table);
            if (!t) return std::string();
            auto hit = first(*t, match);
            // A name that cannot be found becomes an empty field, which keeps the later pairs in
            // their places.
            return hit ? hit->text(col) : std::string();
        };
        std::string dn = name("disa", "desc_disa", [&](const dbf::Record& x) { return exactEquals(x.text("cod_disa"), d); });
        std::string rn = name("red", "desc_red", [&](const dbf::Record& x) {
            return exactEquals(x.text("cod_disa"), d) && exactEquals(x.text("cod_red"), r);
        });
        std::string mn = name("microred", "desc_mic", [&](const dbf::Record& x) {
            // The codes are matched together with those of the units above, so an equal microred
            // code under another red is not taken.
            return exactEquals(x.text("cod_disa"), d) && exactEquals(x.text("cod_red"), r) && exactEquals(x.text("cod_mic"), m);
        });
        std::vector<std::string> f = {d, dn, r, rn, m, mn};
        int level = s.g_s_ambito[0] - '0';
        // Only the pairs down to the chosen level are kept: three for level 2, two for level 3,
        // one for level 4.
        f.resize(level == 2 ? 6 : level == 3 ? 4 : 2);
        if (!joinScope(f, unit)) return;
        s.vm._vmnivel = level;
    } else {
        return;
    }
    s.vm._vmentorno = unit;
    p_Ambito1();
}

}  // namespace reports
