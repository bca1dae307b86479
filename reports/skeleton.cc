/*
 * Runs a report from its definition: finds the template, creates the work table, lets the
 * aggregate callback read the source, fills the sheet, then has the workbook saved and opened.
 * ReportRun carries what one step leaves to the next, so the order in runReport matters: the
 * header callback, for one, may use the criteria caption and the aggregate's results. The template
 * loads on another thread during the record pass and is waited for before the sheet is touched.
 */
#include "reports/skeleton.h"

#include <ctime>
#include <optional>

#include "core/dates.h"
#include "core/desktop_opener.h"
#include "core/text.h"
#include "dbf/table.h"
#include "reports/beside.h"
#include "reports/caption.h"
#include "reports/temp_file.h"
#include "workbook/error.h"
#include "workbook/report.h"

namespace reports {
namespace {

std::tm localDay(std::chrono::system_clock::time_point when) {
    std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    // Fills the caller's buffer, where localtime would return storage shared between threads.
    localtime_r(&t, &local);
    return local;
}

// 7 March 2016 gives "03/07/2016", month first.
std::string runDate(std::chrono::system_clock::time_point when) {
    std::tm d = localDay(when);
    char b[32];
    // tm_mon counts from 0 and tm_year from 1900, so March 2016 arrives as 2 and 116.
    std::snprintf(b, sizeof b, "%02d/%02d/%04d", d.tm_mon + 1, d.tm_mday, d.tm_year + 1900);
    return b;
}

std::string dateTimeText(const workbook::DateTime& t) {
    // The time of day goes over as milliseconds: 01:02:03 is 3723 seconds, thus 3723000.
    dbf::DateTime d{{t.year, t.month, t.day}, ((t.hour * 60 + t.minute) * 60 + t.second) * 1000};
    return core::formatDateTime(d);
}

}  // namespace

HeaderCell HeaderCell::at(std::string_view address, std::string value) {
    const workbook::CellRef c = workbook::parseCell(address);
    return {c.row, c.column, std::move(value)};
}

int ResultRows::field(std::string_view name) const {
    for (size_t i = 0; i < fields.size(); ++i)
        if (dbf::sameName(fields[i], name)) return static_cast<int>(i);
    return -1;
}

void writeShownValue(workbook::Sheet& sheet, std::uint32_t row, std::uint32_t column, const workbook::Value& v) {
    if (std::holds_alternative<std::monostate>(v)) return;
    // A text of blanks alone is still written, as an empty string; only an empty value leaves the
    // cell untouched.
    if (const auto* text = std::get_if<std::string>(&v)) sheet.setText(row, column, core::trim(*text));
    else if (const auto* t = std::get_if<workbook::DateTime>(&v)) sheet.setText(row, column, dateTimeText(*t));
    else sheet.setValue(row, column, v);
}

void writeResultRows(workbook::Workbook&, workbook::Sheet& sheet, const ReportDefinition& def, const ReportRun& run) {
    const ResultRows& result = run.xDataReporte;
    // Every field is found before the first cell is written, so a missing one throws while the
    // sheet is still unchanged.
    std::vector<int> source;
    for (const SheetColumn& c : def.columns) {
        int i = result.field(c.field);
        if (i < 0) throw workbook::Error("El reporte " + def.program + " no tiene el campo " + c.field);
        source.push_back(i);
    }
    std::uint32_t row = def.firstRow;
    for (const std::vector<workbook::Value>& values : result.rows) {
        for (std::uint32_t col = 1; col <= source.size(); ++col) {
            // Sheet columns count from 1, `source` from 0. at makes a result row that is too short
            // throw instead of being read past its end.
            writeShownValue(sheet, row, col, values.at(static_cast<size_t>(source[col - 1])));
        }
        ++row;
    }
    // The test for an empty list keeps size() - 1 from wrapping round to a huge number. With
    // AllButLast, five columns give four widths.
    const size_t widths = def.widths == WidthRule::All || def.columns.empty() ? def.columns.size() : def.columns.size() - 1;
    for (size_t i = 0; i < widths; ++i) sheet.setColumnWidth(f_celdaC(static_cast<int>(i + 1)), def.columns[i].width);
}

std::optional<std::filesystem::path> findReportTemplate(core::Context& ctx, const std::string& name) {
    // ".XLT" first: a template kept only as ".XLTX" says so before it is used.
    for (const char* ext : {".XLT", ".XLTX"}) {
        // An empty name skips the search but still shows both messages and ends with no template.
        if (!name.empty()) {
            auto found = workbook::findNoCase(ctx.folders.root, std::filesystem::path("Plantillas") / (name + ext));
            // A folder of that name does not count as a template.
            if (found && std::filesystem::is_regular_file(*found)) return found;
        }
        ctx.ui.status("No existe el archivo " + name + ext, 10000);
    }
    return std::nullopt;
}

ReportOutcome runReport(core::Context& ctx, const FilterView& view, const ReportDefinition& def,
                        std::chrono::system_clock::time_point when) {
    ReportRun run(ctx, when);
    ReportOutcome out;
    std::optional<std::filesystem::path> templ = findReportTemplate(ctx, def.templateName);
    // The outcome starts as NoTemplate, so returning it untouched reports exactly that.
    if (!templ) return out;
    run.arch_xls = templ->filename().string();

    // The work table: a fresh file of the definition's columns, erased however the run ends.
    TempFile work(ctx);
    run.cfiletmp0 = work.path();
    out.cfiletmp0 = run.cfiletmp0;
    // Scratch: it goes at the end of the run, so it is never flushed to disk.
    dbf::Table trabajo = dbf::Table::createScratch(run.cfiletmp0, def.workColumns);
    // A bare pointer, of use only until the table is closed below. The table is declared after its
    // temporary file, so if a step throws it is destroyed first and the file after it.
    run.workTable = &trabajo;
    // The template is read on a thread of its own while the records are read.
    std::optional<workbook::Workbook> opened;
    // The other thread fills `opened`, so nothing here may touch it before reader.wait().
    Beside reader([&] { opened.emplace(workbook::Workbook::open(*templ)); });

    ctx.ui.status("Procesando ...", -1);
    {
        const std::string table = core::exactEquals(def.table, "emergencias") ? "emergencias"
                                  : isAttentionTable(def.table)              ? kAttentions
                                                                             : "egresos";
        // The source lives only within this block; what later steps need must be left in `run`.
        ReportSource ladata = def.filtered ? AbrirBD(ctx, table) : AbrirBD_materno(ctx, table);
        if (def.aggregate) def.aggregate(ladata, run);
    }

    ctx.ui.status("Abriendo aplicación Excel.", -1);
    // Worked out before def.header is called, which may put it in a cell.
    run.ccriterio = f_DescCriterio(ctx.session.vm, view);
    ctx.ui.status("Preparando la tabla del reporte", -1);
    reader.wait();
    workbook::Workbook& book = *opened;
    workbook::Sheet& sheet = book.sheet(def.sheet);
    if (def.header)
        for (const HeaderCell& c : def.header(run)) sheet.setText(c.row, c.column, c.value);
    // The same moment is passed to showReport, so the date on the sheet and the saving agree even
    // when a run crosses midnight.
    if (def.dateCell) sheet.setText(def.dateCell->row, def.dateCell->column, runDate(when));
    (def.writeRows ? def.writeRows : RowsWriter(writeResultRows))(book, sheet, def, run);

    // The work table is gone before the workbook is saved and opened.
    trabajo.close();
    work.erase();
    // `out.workbook` is filled through the last argument, and may hold a path even when the end is
    // NotShown.
    out.end = showReport(ctx, book, run.arch_xls, kNoExcelTitle, when, out.workbook);
    if (out.end == ReportEnd::Shown) ctx.ui.status("Listo....", -1);
    return out;
}

ReportEnd showReport(core::Context& ctx, workbook::Workbook& book, const std::string& name, const char* title,
                     std::chrono::system_clock::time_point when, std::filesystem::path& saved) {
    core::DialogsOpener opener(ctx.ui);
    try {
        workbook::SavedReport report = workbook::saveReport(book, ctx.folders.root, name, opener, when);
        // Set before the test of `opened`, so the caller learns the path of a workbook that was
        // saved but that no program opened.
        saved = report.path;
        if (report.opened) return ReportEnd::Shown;
        ctx.ui.message(kNoExcel, title, core::Icon::Stop);
    } catch (const workbook::Error& e) {
        // Only workbook::Error becomes a stop box here; any other exception goes on to the caller.
        ctx.ui.message(e.what(), title, core::Icon::Stop);
    }
    return ReportEnd::NotShown;
}

}  // namespace reports
