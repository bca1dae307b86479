/*
 * Drives the local configuration window: activate fills the lists and working values from the
 * tables, the choose methods narrow them from level down to establishment, and guardar or eliminar
 * writes the result to `config` and to the session. Each list loader filters by the working codes
 * above it, so those must be set before it runs. Two sets of codes run side by side: the sel
 * fields are what guardar checks, the plain ones what it writes. The mode set by nuevo or
 * modificar decides whether guardar appends a row or updates the existing ones.
 */
#include "shell/config_form.h"

#include <algorithm>

#include "core/dates.h"
#include "core/text.h"

namespace shell {
namespace {

using core::exactEquals;
using core::rtrim;

std::vector<dbf::Record> rows(core::Context& ctx, const std::string& table) {
    dbf::Table t = dbf::Table::open(ctx.tables.pathOf(table), dbf::Access::ReadOnly);
    return t.readAll();
}

// Limits the establishment list to these categories; loadEstabs leaves out a row with any other
// one, even when its unit codes match.
bool categoryShown(const std::string& cat) {
    static const char* cats[] = {"I-3", "I-4", "II-1", "II-2", "II-E", "III-1", "III-2", "III-E"};
    return std::any_of(std::begin(cats), std::end(cats), [&](const char* c) { return exactEquals(cat, c); });
}

}  // namespace

void ConfigForm::disableLists() {
    enabled.level = enabled.year = enabled.disa = enabled.red = enabled.micro = enabled.estab = false;
}

void ConfigForm::activate() {
    // After a successful save the form keeps what it shows and is not read from the tables again.
    if (saved_) return;
    levels.clear();
    for (const dbf::Record& r : rows(ctx_, "ambito")) levels.push_back({rtrim(r.text("ambito")), rtrim(r.text("desamb"))});
    disas.clear();
    auto d = rows(ctx_, "disa");
    std::stable_sort(d.begin(), d.end(), [](const dbf::Record& a, const dbf::Record& b) { return a.text("cod_disa") < b.text("cod_disa"); });
    for (const dbf::Record& r : d) disas.push_back({rtrim(r.text("cod_disa")), rtrim(r.text("desc_disa"))});

    auto cfg = rows(ctx_, "config");
    enabled = Enabled{};
    // With no configuration row the only way forward is nuevo; the values stay as they were,
    // including the default paths.
    if (cfg.empty()) {
        enabled.nuevo = true;
        return;
    }
    // With several rows none is taken as the configuration: no value is loaded and every button
    // stays disabled.
    if (cfg.size() > 1) return;
    const dbf::Record& row = cfg.back();
    level = rtrim(row.text("cf_ambito"));
    levelDescription = rtrim(row.text("cf_descrip"));
    year = static_cast<int>(row.number("cf_periodo"));
    // The order from here down matters: each loader filters by the codes just assigned, so the
    // region must be set before its networks are read, the network before its micro-networks, and
    // so on.
    selDisa = disa = rtrim(row.text("cf_disa"));
    loadReds();
    selRed = red = rtrim(row.text("cf_red"));
    loadMicros();
    selMicro = micro = rtrim(row.text("cf_micro"));
    loadEstabs();
    selEstab = estab = rtrim(row.text("cf_estab"));
    rutaine = rtrim(row.text("cf_rutaine"));
    rutasae = rtrim(row.text("cf_rutasae"));
    rutain = rtrim(row.text("cf_rutain"));
    rutasa = rtrim(row.text("cf_rutasa"));
    enabled.modificar = enabled.eliminar = true;
}

void ConfigForm::loadReds() {
    reds.clear();
    for (const dbf::Record& r : rows(ctx_, "red"))
        if (exactEquals(r.text("cod_disa"), disa)) reds.push_back({rtrim(r.text("cod_red")), rtrim(r.text("desc_red"))});
}

void ConfigForm::loadMicros() {
    micros.clear();
    for (const dbf::Record& r : rows(ctx_, "microred"))
        if (exactEquals(r.text("cod_disa"), disa) && exactEquals(r.text("cod_red"), red))
            micros.push_back({rtrim(r.text("cod_mic")), rtrim(r.text("desc_mic"))});
}

void ConfigForm::loadEstabs() {
    estabs.clear();
    for (const dbf::Record& r : rows(ctx_, "kabmesta"))
        if (exactEquals(r.text("estcdisa"), disa) && exactEquals(r.text("estcred"), red) &&
            exactEquals(r.text("estcmicred"), micro) && categoryShown(r.text("estccat")))
            estabs.push_back({rtrim(r.text("estcests")), rtrim(r.text("esttdscl"))});
}

// Empties the choices but keeps the four paths, so a new configuration starts from those already
// shown. The unit lists stay disabled until chooseLevel opens the ones the level needs.
void ConfigForm::nuevo() {
    mode = Mode::New;
    level.clear();
    levelDescription.clear();
    year = core::today().year;
    disa.clear(); red.clear(); micro.clear(); estab.clear();
    selDisa.clear(); selRed.clear(); selMicro.clear(); selEstab.clear();
    reds.clear(); micros.clear(); estabs.clear();
    disableLists();
    enabled.level = enabled.year = true;
    enabled.nuevo = enabled.modificar = enabled.eliminar = false;
    enabled.guardar = true;
}

// Keeps the loaded values, so a save without touching the level writes the same units back with
// the new year or paths.
void ConfigForm::modificar() {
    mode = Mode::Modify;
    disableLists();
    enabled.level = enabled.year = true;
    enabled.nuevo = enabled.modificar = enabled.eliminar = false;
    enabled.guardar = true;
}

void ConfigForm::chooseLevel(const std::string& code) {
    level = code;
    levelDescription.clear();
    for (const Choice& c : levels)
        if (c.code == code) levelDescription = c.shown;
    // Only the first character counts, and an empty code gives 0, which enables no unit list.
    int n = code.empty() ? 0 : code[0] - '0';
    enabled.disa = n >= 1 && n <= 4;
    enabled.red = n >= 1 && n <= 3;
    enabled.micro = n >= 1 && n <= 2;
    enabled.estab = n == 1;
    // By level, the lists whose choice is emptied (to be chosen again) and the working
    // codes that no longer apply.
    selEstab.clear();
    // The tests add up. Level "3" empties the shown establishment, micro-network and network, and
    // clears the working establishment and micro-network; the region stays chosen and the working
    // network stays until chooseRed replaces it, which guardar demands because selRed is blank.
    if (n >= 2) { selMicro.clear(); estab.clear(); }
    if (n >= 3) { selRed.clear(); micro.clear(); }
    if (n >= 4) { selDisa.clear(); red.clear(); }
    if (n >= 5) disa.clear();
}

void ConfigForm::chooseDisa(const std::string& code) {
    // The working network, micro-network and establishment keep their old codes here; the emptied
    // selections are what make guardar refuse until the level's lists are chosen again.
    selDisa = disa = code;
    loadReds();
    micros.clear();
    estabs.clear();
    selRed.clear();
    selMicro.clear();
    selEstab.clear();
    focus = enabled.red ? "red" : "";
}

void ConfigForm::chooseRed(const std::string& code) {
    // Brings the working code back in line with the list shown, since loadMicros filters by region
    // and network together.
    disa = selDisa;
    selRed = red = code;
    loadMicros();
    estabs.clear();
    selMicro.clear();
    selEstab.clear();
    focus = enabled.micro ? "micro" : "";
}

void ConfigForm::chooseMicro(const std::string& code) {
    disa = selDisa;
    red = selRed;
    selMicro = micro = code;
    loadEstabs();
    selEstab.clear();
    focus = enabled.estab ? "estab" : "";
}

void ConfigForm::chooseEstab(const std::string& code) { selEstab = estab = code; }

bool ConfigForm::guardar() {
    bool ok = true;
    // Records the failure without returning, so one press reports the missing level or unit and
    // then each missing year or path.
    auto fail = [&](const std::string& text, core::Icon icon) {
        ctx_.ui.message(text, "Aplicativo VAKO", icon);
        ok = false;
    };
    using core::isBlank;
    if (isBlank(level)) {
        fail("Falta seleccionar el AMBITO. VERIFIQUE", core::Icon::None);
    } else if (level == "1" && (isBlank(selDisa) || isBlank(selRed) || isBlank(selMicro) || isBlank(selEstab))) {
        fail("Falta seleccionar la DISA, RED, Microred o EESS. VERIFIQUE", core::Icon::None);
    } else if (level == "2" && (isBlank(selDisa) || isBlank(selRed) || isBlank(selMicro))) {
        fail("Falta seleccionar la DISA, RED o Microred. VERIFIQUE", core::Icon::None);
    } else if (level == "3" && (isBlank(selDisa) || isBlank(selRed))) {
        fail("Falta seleccionar la DISA o RED. VERIFIQUE", core::Icon::None);
    } else if (level == "4" && isBlank(selDisa)) {
        fail("Falta seleccionar la DISA. VERIFIQUE", core::Icon::None);
    }
    if (year == 0) fail("Ingrese el AÑO de trabajo. VERIFIQUE", core::Icon::Exclamation);
    if (isBlank(rutaine)) fail("Seleccione la ruta de carga de Egresos. VERIFIQUE", core::Icon::Exclamation);
    if (isBlank(rutasae)) fail("Seleccione la ruta de salida de Egresos. VERIFIQUE", core::Icon::Exclamation);
    if (isBlank(rutain)) fail("Seleccione la ruta de carga de Emergencia. VERIFIQUE", core::Icon::Exclamation);
    if (isBlank(rutasa)) fail("Seleccione la ruta de salida de Emergencia. VERIFIQUE", core::Icon::Exclamation);
    // Without nuevo or modificar before it, a complete form is still not written.
    if (!ok || mode == Mode::None) return false;

    dbf::Table t = dbf::Table::open(ctx_.tables.pathOf("config"));
    // Shared by both modes; it leaves `cf_estado` alone, so an update keeps the stored state and
    // only a new row sets it to "1".
    auto fill = [&](dbf::Record& r) {
        r["cf_ambito"] = level;
        r["cf_periodo"] = year;
        r["cf_descrip"] = levelDescription;
        r["cf_disa"] = disa;
        r["cf_red"] = red;
        r["cf_micro"] = micro;
        r["cf_estab"] = estab;
        r["cf_rutaine"] = core::trim(rutaine);
        r["cf_rutasae"] = core::trim(rutasae);
        r["cf_rutain"] = core::trim(rutain);
        r["cf_rutasa"] = core::trim(rutasa);
    };
    if (mode == Mode::New) {
        dbf::Record r = t.blankRecord();
        fill(r);
        r["cf_estado"] = "1";
        t.append(r);
    } else {
        size_t updated = 0;
        // Every row not marked deleted receives the same values.
        for (size_t i = 0; i < t.recordCount(); ++i) {
            if (t.isDeleted(i)) continue;
            dbf::Record r = t.read(i);
            fill(r);
            t.update(i, r);
            ++updated;
        }
        if (updated == 0) {
            ctx_.ui.message("No existe la configuración que se quería modificar. VERIFIQUE", "Aplicativo VAKO",
                            core::Icon::Stop);
            return false;
        }
    }
    // The session changes only after the table has been written, so a refused save leaves it on
    // the previous configuration.
    core::Session& s = ctx_.session;
    s.g_n_periodo = year;
    s.g_s_ambito = level;
    s.g_ccod_disa = disa;
    s.g_ccod_red = red;
    s.g_ccod_mred = micro;
    s.g_crenipress = estab;
    s.g_npdigita = 0;
    enabled = Enabled{};
    enabled.modificar = true;
    mode = Mode::None;
    saved_ = true;
    return true;
}

void ConfigForm::eliminar() {
    reds.clear(); micros.clear(); estabs.clear();
    level.clear(); disa.clear(); red.clear(); micro.clear(); estab.clear();
    selDisa.clear(); selRed.clear(); selMicro.clear(); selEstab.clear();
    year = core::today().year;
    enabled = Enabled{};
    enabled.nuevo = true;
    dbf::Table t = dbf::Table::open(ctx_.tables.pathOf("config"));
    // Walks back from the end and marks only the last live row. The test comes before the
    // decrement, so an empty table never enters the loop and the unsigned index starts at the last
    // record.
    for (size_t i = t.recordCount(); i-- > 0;)
        if (!t.isDeleted(i)) {
            t.markDeleted(i);
            break;
        }
    ctx_.session.unconfigure();
    mode = Mode::None;
}

}  // namespace shell
