/*
 * Prepares a window that runs over one month of records, and checks each run before it starts. A
 * parameter set picks the folder sources and the refusals, and open() then copies the
 * configuration into the public fields that the window shows. The caller sets year and month,
 * calls startRun() with the tables it needs, goes on only if the result is ok(), and calls
 * finishRun() afterwards. The flag open_ ties open(), close() and the destructor together, so that
 * the menu bar switched off at opening comes on again once.
 */
#include "exchange/frame.h"

#include <algorithm>

#include "core/paths.h"
#include "core/text.h"
#include "dbf/files.h"

namespace exchange {

const char* const kNoReceptionMessage = "No es posible realizar RECEPCION en el Establecimiento. VERIFIQUE";
const char* const kNotConfiguredMessage =
    "No se ha configurado el aplicativo. VERIFIQUE en: Adminstración\\Configuración Local";

namespace {

const char* const kTitle = "Aplicativo VAKO";
// Both ways of setting the year clamp to these bounds instead of refusing: 2010 becomes 2015 and
// 2060 becomes 2050.
constexpr int kFirstYear = 2015, kLastYear = 2050;

// A folder box's text, trimmed, ending in "\\" (a trama folder's own ending replaced).
std::string withBackslash(const std::string& folder) {
    // Every trailing slash of either kind is dropped before one backslash is added, so "C:\out",
    // "C:\out\" and "C:\out//" all give "C:\out\". A blank text gives a lone backslash.
    std::string f = core::trim(folder);
    while (!f.empty() && (f.back() == '\\' || f.back() == '/')) f.pop_back();
    return f + "\\";
}

}  // namespace

// The designated initialisers must keep the order of the fields in FrameParams; a field left out
// keeps its default there.
const FrameParams& sendParams() {
    static const FrameParams p{.name = "d_envio",
                               .caption = "Envio de información",
                               .popup = "administracion",
                               .bar = 6,
                               .dischargeFolder = FolderSource::DischargeOutput,
                               .emergencyFolder = FolderSource::EmergencyOutput,
                               .picture = "d_envio.png",
                               .action = "Generar",
                               .refusesUnconfigured = true};
    return p;
}

const FrameParams& receptionParams() {
    static const FrameParams p{.name = "d_recepcion",
                               .caption = "Recepción de información",
                               .popup = "administracion",
                               .bar = 8,
                               .dischargeFolder = FolderSource::DischargeInput,
                               .emergencyFolder = FolderSource::EmergencyInput,
                               .picture = "d_recep.png",
                               .action = "Recepcionar",
                               .refusesEstablishment = true};
    return p;
}

// No folder source is named, so both boxes show the output folders, as in the send window.
const FrameParams& qualityParams() {
    static const FrameParams p{.name = "d_calidad",
                               .caption = "Control de calidad de información",
                               .popup = "utilitario",
                               .bar = 1,
                               .picture = "d_calidad.png",
                               .action = "Evaluar",
                               .salirClosesTables = true};
    return p;
}

const FrameParams& importParams() {
    static const FrameParams p{.name = "d_importar",
                               .caption = "Importar información (TRAMAS)",
                               .popup = "administracion",
                               .bar = 10,
                               .dischargeLabel = "Egresos y Médicos:",
                               .dischargeFolder = FolderSource::TramaDischarge,
                               .emergencyFolder = FolderSource::TramaEmergency,
                               .action = "Procesar"};
    return p;
}

// The empty test must come first, since back() on an empty string is undefined.
std::string localFolder(const std::string& stored, const core::Folders& folders) {
    std::string p = core::localPath(stored, folders);
    if (p.empty() || p.back() != '/') p += '/';
    return p;
}

// The first two characters of a row are the month code that chooseMonth() and startRun() cut out,
// and the row's index is the value of `month`. Keep the two digits and the order when editing a
// text.
const std::vector<std::string>& Frame::monthRows() {
    static const std::vector<std::string> rows = {"01 Enero",   "02 Febrero", "03 Marzo",      "04 Abril",
                                                  "05 Mayo",    "06 Junio",   "07 Julio",      "08 Agosto",
                                                  "09 Septiembre", "10 Octubre", "11 Noviembre", "12 Diciembre"};
    return rows;
}

Frame::Frame(core::Context& ctx, const FrameParams& params) : ctx_(ctx), params_(params) {}

Frame::~Frame() {
    if (open_) close();
}

// The trama folders come from the context, the other four from the configuration form.
std::string Frame::folderOf(FolderSource s, const shell::ConfigForm& cf) const {
    switch (s) {
    case FolderSource::DischargeOutput: return cf.rutasae;
    case FolderSource::EmergencyOutput: return cf.rutasa;
    case FolderSource::DischargeInput: return cf.rutaine;
    case FolderSource::EmergencyInput: return cf.rutain;
    case FolderSource::TramaDischarge: return ctx_.folders.tramaEgr;
    case FolderSource::TramaEmergency: return ctx_.folders.tramaEme;
    }
    return {};
}

bool Frame::open() {
    if (onMenuBar) onMenuBar(false);
    // Set before the first step that can refuse or throw, because close() does nothing while it is
    // false and the bar would stay off.
    open_ = true;
    level.clear();
    levelDescription.clear();
    disa.clear();
    red.clear();
    micro.clear();
    estab.clear();
    config_.emplace(dbf::Table::open(ctx_.tables.pathOf("config"), dbf::Access::ReadOnly));
    if (params_.refusesUnconfigured && !ctx_.session.configured()) {
        ctx_.ui.message(kNotConfiguredMessage, kTitle, core::Icon::Stop);
        close();
        return false;
    }
    // The lists and the one configuration row, read as the configuration window reads them.
    shell::ConfigForm cf(ctx_);
    cf.activate();
    levels = cf.levels;
    disas = cf.disas;
    const size_t rows = config_->liveCount();
    // Only a single live row fills the fields. With none or several, the texts cleared above stay
    // blank, while year and both folders keep their earlier values.
    if (rows == 1) {
        level = cf.level;
        levelDescription = cf.levelDescription;
        year = std::clamp(cf.year, kFirstYear, kLastYear);
        disa = cf.disa;
        reds = cf.reds;
        red = cf.red;
        micros = cf.micros;
        micro = cf.micro;
        estabs = cf.estabs;
        estab = cf.estab;
        dischargeFolder = folderOf(params_.dischargeFolder, cf);
        emergencyFolder = folderOf(params_.emergencyFolder, cf);
    }
    enabled = Enabled{};
    if (rows == 0) enabled.action = false;
    if (params_.refusesEstablishment && ctx_.session.g_s_ambito == "1") {
        ctx_.ui.status(kNoReceptionMessage, 10000);
        enabled = {false, false, false};
    }
    return true;
}

// A second call returns at once, so the destructor can follow an explicit close. An unset
// othersHoldTables counts as no other window holding tables.
void Frame::close() {
    if (!open_) return;
    open_ = false;
    if (params_.salirClosesTables && !(othersHoldTables && othersHoldTables())) ctx_.tables.closeAll();
    config_.reset();
    if (onMenuBar) onMenuBar(true);
}

void Frame::setYear(int y) { year = std::clamp(y, kFirstYear, kLastYear); }

void Frame::chooseMonth(int row) {
    if (row < 0 || row >= static_cast<int>(monthRows().size())) {
        month = -1;
        return;
    }
    // Row 8, "09 Septiembre", gives the code "09".
    month = row;
    c_mes = monthRows()[row].substr(0, 2);
    enabled.action = true;
}

bool Frame::leaveMonth() {
    if (month >= 0) return true;
    ctx_.ui.status("El campo no puede estar vacio", -1);
    return false;
}

// A missing year and a missing month are each reported in the same call, and the tables are
// checked even then. The first table not found ends the check, leaving `period` at its defaults.
RunStart Frame::startRun(const std::vector<std::string>& tables) {
    RunStart r;
    bool yearOk = year != 0, monthOk = month >= 0;
    if (!yearOk) ctx_.ui.message("Ingrese el AÑO de proceso. VERIFIQUE", kTitle, core::Icon::Exclamation);
    else n_periodo = year;
    if (!monthOk) ctx_.ui.message("Seleccione el MES de proceso. VERIFIQUE", kTitle, core::Icon::Exclamation);
    else c_mes = monthRows()[month].substr(0, 2);
    for (const std::string& t : tables)
        if (!dbf::findNoCase(ctx_.folders.data + t)) {
            ctx_.ui.status("No existe el archivo " + t, 10000);
            return r;
        }
    r.tablesFound = true;
    r.periodOk = yearOk && monthOk;
    // Filled even when periodOk is false; a part that failed its check then still holds the value
    // from before this call, so test ok() first.
    r.period = {n_periodo, c_mes, withBackslash(dischargeFolder), withBackslash(emergencyFolder)};
    return r;
}

void Frame::finishRun() {
    // chooseMonth() turns on only the action button, so the year stays off until open() resets the
    // switches.
    enabled.year = false;
    enabled.action = false;
}

}  // namespace exchange
