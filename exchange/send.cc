#include "exchange/send.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "core/dates.h"
#include "core/paths.h"
#include "core/text.h"
#include "dbf/files.h"
#include "exchange/columns.h"
#include "exchange/row_tests.h"

namespace exchange {
namespace {

const char* const kTitle = "Aplicativo VAKO";
const char* const kConfigure = " VERIFIQUE en: Adminstración\\Configuración Local";

// Each configured code that names the files: digits of its width, or the refusal.
std::string codeRefusal(const std::vector<std::pair<std::string, std::pair<std::string, size_t>>>& codes) {
    for (const auto& [label, code] : codes)
        if (!isDigitCode(code.first, code.second))
            return "El código de " + label + " de la configuración (\"" + code.first + "\") debe tener " +
                   std::to_string(code.second) + " dígitos; no se generó ningún archivo." + kConfigure;
    return {};
}

}  // namespace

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
        if (red != "00" && mred != "00") {
            codes.push_back({"ESTABLECIMIENTO", {s.g_crenipress, 10}});
            p.unit = s.g_crenipress;
            p.establishment = s.g_crenipress;
        } else if (red != "00") {
            p.unit = disa + red + "00";
        } else {
            codes.push_back({"ESTABLECIMIENTO", {s.g_crenipress, 10}});
            p.unit = disa + "00";
            p.establishment = s.g_crenipress;
        }
    } else if (level == "2") {
        codes.push_back({"RED", {red, 2}});
        codes.push_back({"MICRORED", {mred, 2}});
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
        p.unit.clear();
        p.establishment.clear();
    }
    return p;
}

size_t resumen_envio(const std::string& fileFolder, const std::string& fileName, const std::string& summaryFolder,
                     const std::string& summaryName, int start) {
    const std::string file = dbf::findNoCase(fileFolder + fileName).value_or(fileFolder + fileName);
    size_t rows = dbf::Table::open(file, dbf::Access::ReadOnly).liveCount();
    const std::string summary = dbf::findNoCase(summaryFolder + summaryName).value_or(summaryFolder + summaryName);
    if (start == 1) ::unlink(summary.c_str());
    if (rows == 0) {
        ::unlink(file.c_str());
        return 0;
    }
    char count[32];
    std::snprintf(count, sizeof count, "%10zu", rows);
    std::ofstream out(summary, std::ios::binary | std::ios::app);
    out << core::formatDate(core::today()) << ' ' << fileName << ": " << count << " registros enviados\r\n";
    out.flush();
    if (!out)
        throw dbf::Error(dbf::ErrorCode::Io, summary, "No se pudo escribir el resumen del envío");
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
    if (plan.unit.empty()) return res;
    const std::string dischargeFolder = localFolder(period.dischargeFolder, ctx.folders);
    const std::string emergencyFolder = localFolder(period.emergencyFolder, ctx.folders);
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
        MonthTest inMonth(t.schema(), col::fecegr, period.n_periodo, period.c_mes);
        if (plan.establishment.empty()) return [inMonth](const dbf::RowView& r) { return inMonth(r.data()); };
        CodeColumn estab(*t.schema(), col::renipress);
        return [inMonth, estab, code = plan.establishment](const dbf::RowView& r) {
            return estab(r.data()) == code && inMonth(r.data());
        };
    };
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
    int start = 1;
    for (const Step& s : steps) {
        const std::string name = exchangeFileName(plan.unit, s.kind, period.n_periodo, period.c_mes);
        writeExchangeFile(*s.table, dbf::findNoCase(s.folder + name).value_or(s.folder + name), s.take);
        size_t rows = resumen_envio(s.folder, name, dischargeFolder, kSummaryName, start);
        start = 0;
        res.files.push_back({s.kind, name, rows});
    }
    return res;
}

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
    ctx.ui.openWithDesktop(discharges);
    ctx.ui.openWithDesktop(emergencies);
}

}  // namespace exchange
