/*
 * Writes a month's discharges, professionals and emergencies into exchange files named after the
 * installation's unit, with a text summary of the rows sent. sendPlan derives the unit and the row
 * filter from the level and codes; sendMonth writes everything to temporary files first and puts
 * them in place at the end. A kind without rows leaves no file, and one from an earlier run under
 * that name is removed. Generar runs this from the window and shows the outcome.
 */
#include "exchange/send.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "core/dates.h"
#include "core/desktop_opener.h"
#include "core/paths.h"
#include "core/text.h"
#include "dbf/files.h"
#include "dbf/temp_files.h"
#include "exchange/columns.h"
#include "exchange/row_tests.h"

namespace exchange {
namespace {

const char* const kTitle = "Aplicativo VAKO";
const char* const kConfigure = " VERIFIQUE en: Adminstración\\Configuración Local";

// Each configured code that names the files: digits of its width, or the refusal.
std::string codeRefusal(const std::vector<std::pair<std::string, std::pair<std::string, size_t>>>& codes) {
    // Stops at the first bad code, so the operator is told of one at a time, in the order sendPlan
    // lists them.
    for (const auto& [label, code] : codes)
        if (!isDigitCode(code.first, code.second))
            return "El código de " + label + " de la configuración (\"" + code.first + "\") debe tener " +
                   std::to_string(code.second) + " dígitos; no se generó ningún archivo." + kConfigure;
    return {};
}

// Whether two folders lie on one disk, so that a file moves from one to the other by a rename.
bool sameDisk(const std::string& a, const std::string& b) {
    // A folder that cannot be examined counts as being on another disk.
    struct stat sa, sb;
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev;
}

}  // namespace

// Three outcomes: a refusal, a unit to write for, or neither, which means there is nothing to
// send. A filled `establishment` limits the rows to that establishment.
SendPlan sendPlan(const core::Session& s) {
    SendPlan p;
    const std::string& disa = s.g_ccod_disa;
    const std::string& red = s.g_ccod_red;
    const std::string& mred = s.g_ccod_mred;
    const std::string level = core::trim(s.g_s_ambito);
    std::vector<std::pair<std::string, std::pair<std::string, size_t>>> codes = {{"DISA", {disa, 2}}};
    if (level == "1") {
        if (red == "00" && mred != "00") {
            p.refusal = "La configuración no es válida: un establecimiento sin RED (\"00\") no puede pertenecer a "
                        "la MICRORED \"" + mred + "\"; no se generó ningún archivo." + kConfigure;
            return p;
        }
        codes.push_back({"RED", {red, 2}});
        codes.push_back({"MICRORED", {mred, 2}});
        // With both codes set, the unit is the ten-digit establishment code, the name under which
        // a level 2 reception looks for it.
        if (red != "00" && mred != "00") {
            codes.push_back({"ESTABLECIMIENTO", {s.g_crenipress, 10}});
            p.unit = s.g_crenipress;
            p.establishment = s.g_crenipress;
        } else if (red != "00") {
            p.unit = disa + red + "00";
        } else {
            codes.push_back({"ESTABLECIMIENTO", {s.g_crenipress, 10}});
            // An establishment directly under its directorate: DISA 15 gives the unit 1500, while
            // the rows are still limited to its own ten-digit code.
            p.unit = disa + "00";
            p.establishment = s.g_crenipress;
        }
    } else if (level == "2") {
        codes.push_back({"RED", {red, 2}});
        codes.push_back({"MICRORED", {mred, 2}});
        // Longer codes mean lower levels: 150203 here, 1502 for a network, 15 for a directorate.
        // receptionUnits builds the same names one level up.
        p.unit = disa + red + mred;
    } else if (level == "3") {
        codes.push_back({"RED", {red, 2}});
        p.unit = disa + red;
    } else if (level == "4") {
        p.unit = disa;
    } else if (level == "5") {
        return p;   // a national installation writes no file
    } else {
        p.refusal = kNotConfiguredMessage;
        return p;
    }
    p.refusal = codeRefusal(codes);
    if (!p.refusal.empty()) {
        // Leaves no half-built unit beside a refusal.
        p.unit.clear();
        p.establishment.clear();
    }
    return p;
}

// Counts the rows in the file just written, not in the source table. A `start` of 1 empties the
// summary first; a file with no rows adds no line and returns 0.
size_t resumen_envio(const std::string& file, const std::string& fileName, std::string& summary, int start) {
    size_t rows = dbf::Table::open(file, dbf::Access::ReadOnly).liveCount();
    if (start == 1) summary.clear();
    if (rows == 0) return 0;
    char count[32];
    // The count is right-aligned in ten places so that the lines of the summary stay in column.
    std::snprintf(count, sizeof count, "%10zu", rows);
    summary += core::formatDate(core::today()) + ' ' + fileName + ": " + count + " registros enviados\r\n";
    return rows;
}

SendResult sendMonth(core::Context& ctx, const Period& period) {
    SendResult res;
    SendPlan plan = sendPlan(ctx.session);
    if (!plan.refusal.empty()) {
        res.message = plan.refusal;
        return res;
    }
    res.sent = true;
    // The national level ends here: the run counts as sent, with no files listed.
    if (plan.unit.empty()) return res;
    const std::string dischargeFolder = localFolder(period.dischargeFolder, ctx.folders);
    const std::string emergencyFolder = localFolder(period.emergencyFolder, ctx.folders);
    // Both folders are checked before the first file is written, so a missing one leaves nothing
    // behind.
    for (const std::string& folder : {dischargeFolder, emergencyFolder})
        if (!core::isFolder(folder)) {
            res.sent = false;
            res.message = "No existe la carpeta " + folder + "; no se generó ningún archivo. VERIFIQUE";
            return res;
        }

    dbf::Table egresos = dbf::Table::open(ctx.tables.pathOf(table::egresos), dbf::Access::ReadOnly);
    dbf::Table medicos = dbf::Table::open(ctx.tables.pathOf(table::medicos), dbf::Access::ReadOnly);
    dbf::Table emergencias = dbf::Table::open(ctx.tables.pathOf(table::emergencias), dbf::Access::ReadOnly);

    // A record goes with the month of its discharge date, in both record tables.
    auto monthRows = [&](dbf::Table& t) -> std::function<bool(const dbf::RowView&)> {
        // The tests are captured by value, because the returned function is used after this lambda
        // has ended.
        MonthTest inMonth(t.schema(), col::fecegr, period.n_periodo, period.c_mes);
        if (plan.establishment.empty()) return [inMonth](const dbf::RowView& r) { return inMonth(r.data()); };
        CodeColumn estab(*t.schema(), col::renipress);
        return [inMonth, estab, code = plan.establishment](const dbf::RowView& r) {
            return estab(r.data()) == code && inMonth(r.data());
        };
    };
    // Professionals have no month: the whole table goes every time, or the establishment's own
    // rows when the plan names one.
    std::function<bool(const dbf::RowView&)> professionals = [](const dbf::RowView&) { return true; };
    if (!plan.establishment.empty())
        professionals = [estab = CodeColumn(*medicos.schema(), col::cod_2000), code = plan.establishment](
                            const dbf::RowView& r) { return estab(r.data()) == code; };

    struct Step {
        Kind kind;
        dbf::Table* table;
        std::function<bool(const dbf::RowView&)> take;
        const std::string& folder;
    };
    const Step steps[] = {{Kind::Discharges, &egresos, monthRows(egresos), dischargeFolder},
                          {Kind::Professionals, &medicos, professionals, dischargeFolder},
                          {Kind::Emergencies, &emergencias, monthRows(emergencias), emergencyFolder}};
    // Each file is written beside the summary, the emergency file too when its folder
    // lies on the same disk, so that one note puts them all in place (dbf::replaceTogether).
    const std::string summaryPath = dbf::findNoCase(dischargeFolder + kSummaryName).value_or(dischargeFolder + kSummaryName);
    const bool oneDisk = sameDisk(dischargeFolder, emergencyFolder);
    std::vector<dbf::OwnedTemp> written;
    std::vector<dbf::Move> together, alone;
    std::string summary;
    int start = 1;
    for (const Step& s : steps) {
        const std::string name = exchangeFileName(plan.unit, s.kind, period.n_periodo, period.c_mes);
        const std::string target = dbf::findNoCase(s.folder + name).value_or(s.folder + name);
        // Compares addresses, not paths. Step therefore has to hold `folder` as a reference to the
        // local variable; a copy would make this false for discharges as well.
        const bool beside = oneDisk || &s.folder == &dischargeFolder;
        const std::string besideSummary = dischargeFolder + target.substr(target.find_last_of('/') + 1);
        // The reference stays good for this pass only, since the next emplace_back may move the
        // elements.
        dbf::OwnedTemp& file = written.emplace_back(dbf::siblingTempName(beside ? besideSummary : target));
        writeExchangeFile(*s.table, file.path(), s.take);
        size_t rows = resumen_envio(file.path(), name, summary, start);
        start = 0;
        res.files.push_back({s.kind, name, rows});
        // An empty source in a Move stands for removing the target, as the loop over `alone`
        // shows.
        if (rows == 0) file.discard();
        // A copy of the records is kept as the records are.
        else if (::chmod(file.path().c_str(), static_cast<mode_t>(s.table->mode())) != 0)
            throw dbf::Error(dbf::ErrorCode::Io, target, "No se pudo guardar el archivo: " + dbf::systemReason(errno));
        (beside ? together : alone).push_back({rows == 0 ? std::string() : file.path(), target});
    }
    // No kind had any rows, so the summary of an earlier run goes as well.
    if (summary.empty()) {
        together.push_back({"", summaryPath});
    } else {
        dbf::TempFile made = dbf::createSiblingTemp(summaryPath);
        written.push_back(dbf::OwnedTemp::adopt(made.path));
        const bool ok = ::write(made.fd, summary.data(), summary.size()) == static_cast<ssize_t>(summary.size());
        // Saved before close, which may overwrite errno.
        const int err = errno;
        ::close(made.fd);
        if (!ok) throw dbf::Error(dbf::ErrorCode::Io, summaryPath, "No se pudo escribir el resumen del envío: " + dbf::systemReason(err));
        together.push_back({made.path, summaryPath});
    }
    // An emergency folder on another disk gets its file just before the others.
    for (const dbf::Move& m : alone) {
        if (m.from.empty()) ::unlink(m.to.c_str());
        else dbf::durableRename(m.from, m.to);
    }
    bool committed = false;
    try {
        dbf::replaceTogether(together, dbf::replaceNoteOf(summaryPath), committed);
    } catch (...) {
        // Once the note is in place the files are its own, for the next run to finish.
        if (committed)
            for (dbf::OwnedTemp& f : written) f.release();
        throw;
    }
    // The temporary names have been moved to their targets, so their owners must give them up.
    for (dbf::OwnedTemp& f : written) f.release();
    return res;
}

// A refusal returns before finishRun. An installation with nothing to send still gets the closing
// message and the two folders opened.
void Generar(Frame& frame) {
    core::Context& ctx = frame.context();
    RunStart start = frame.startRun({"egresos.dbf", "emergencias.dbf", "medicos.dbf"});
    if (!start.ok()) return;
    const Period& p = start.period;
    SendResult res = sendMonth(ctx, p);
    if (!res.sent) {
        ctx.ui.message(res.message, kTitle, core::Icon::Stop);
        return;
    }
    frame.finishRun();
    // The folders the files went to, as they are on disk.
    const std::string discharges = localFolder(p.dischargeFolder, ctx.folders);
    const std::string emergencies = localFolder(p.emergencyFolder, ctx.folders);
    ctx.ui.message("Proceso concluido.\r\rEGRESOS:\r" + discharges + "\r\rEMERGENCIAS:\r" + emergencies, kTitle,
                   core::Icon::Information);
    core::openFolders(ctx.ui, {discharges, emergencies});
}

}  // namespace exchange
