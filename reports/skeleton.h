// The report skeleton: the steps every report program takes, in one order, driven by
// its report definition. The template check with its waits; the work table in the
// temporary folder; "Procesando ..."; the filtered source (`AbrirBD`) and the report's
// own pass over it; the workbook made from the template with the header cells, the
// date, the rows and the widths; saved under Reportes/ and opened with the desktop's
// program; the clean-up and "Listo....".
//
//     reports::ReportDefinition d;
//     d.program = "r_egr_meses";
//     d.templateName = "R02_Egr_Meses";
//     d.workColumns = {...};                              // the work table's layout
//     d.aggregate = [](reports::ReportSource& ladata, reports::ReportRun& run) {
//         ladata.forEach(...);                             // one pass, counters in memory
//         run.xDataReporte = {{"codigo", "descrip", "m01"}, rows};
//     };
//     d.header = [](const reports::ReportRun& run) {
//         return std::vector<reports::HeaderCell>{{5, 3, run.ctx.session._cperiodo}, {7, 3, run.ccriterio}};
//     };
//     d.dateCell = workbook::parseCell("M2");
//     d.columns = {{"codigo", "codigo", 15}, {"descrip", "descrip", 60}, {"m01", "-", 6}};
//     reports::runReport(ctx, criteria.view, d);
//
// The skeleton reads through handles of its own: tables that windows hold open stay open
// and untouched.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/context.h"
#include "dbf/field.h"
#include "reports/criteria.h"
#include "reports/source.h"
#include "workbook/cellref.h"
#include "workbook/value.h"
#include "workbook/workbook.h"

namespace reports {

// The result cursor (`xDataReporte`): one row per sheet row, its fields by name. A
// value that is std::monostate writes nothing: the cell keeps the template's content.
struct ResultRows {
    std::vector<std::string> fields;
    std::vector<std::vector<workbook::Value>> rows;
    // The position of a field (letter case ignored); -1 when there is none.
    int field(std::string_view name) const;
};

// One run: what the steps leave for the later ones.
struct ReportRun {
    ReportRun(core::Context& c, std::chrono::system_clock::time_point w) : ctx(c), when(w) {}
    core::Context& ctx;
    std::chrono::system_clock::time_point when;   // the date of the run
    std::string arch_xls;     // the template's file name, once the check found it
    std::string cfiletmp0;    // the work table's file
    dbf::Table* workTable = nullptr;   // the work table, open while the records are read
    std::string leess;        // the establishment caption the aggregation step leaves
    std::string ccriterio;    // the criteria caption, `f_DescCriterio`
    ResultRows xDataReporte;  // what the aggregation step leaves
};

// An entry of the column list (`lcampos`): the result field shown in the sheet column of
// its position, its heading (never written: the template carries the headings) and its
// width (0 hides the column).
struct SheetColumn {
    std::string field;
    std::string heading;
    double width = 0;
};

// A header cell, row and column counted from 1.
struct HeaderCell {
    std::uint32_t row = 0, column = 0;
    std::string value;
    // The cell of an address such as "G5".
    static HeaderCell at(std::string_view address, std::string value);
};

// Which entries of the column list give their width to their column.
enum class WidthRule { All, AllButLast };

struct ReportDefinition;
// Writes the rows of the result into the sheet, then the widths.
using RowsWriter = std::function<void(workbook::Workbook&, workbook::Sheet&, const ReportDefinition&, const ReportRun&)>;

struct ReportDefinition {
    std::string program;                  // the report program's name, for the error handler
    std::string table = "egresos";        // "emergencias" the emergencies, "qor" the outpatient attentions,
                                          // anything else the discharges
    bool filtered = true;                 // the source of `AbrirBD`; false: `AbrirBD_materno`, every record
    std::string templateName;             // base name in the templates folder; "" when none fits the criteria
    std::vector<dbf::Field> workColumns;  // the work table's columns
    // The aggregation step (`p_ReportesX`): the pass over the source that leaves the
    // result rows and, where the report wants it, the establishment caption.
    std::function<void(ReportSource& ladata, ReportRun& run)> aggregate;
    std::string sheet = "Hoja1";          // the worksheet that receives the cells
    // The header cells, worked out once the pass and the criteria caption are done.
    std::function<std::vector<HeaderCell>(const ReportRun& run)> header;
    std::optional<workbook::CellRef> dateCell;   // the date of the run as text, mm/dd/yyyy
    std::uint32_t firstRow = 12;          // sheet row of the first result row
    std::vector<SheetColumn> columns;
    WidthRule widths = WidthRule::All;
    // Replaces writeResultRows, for a report that adds formats, sorts or sheets of its
    // own (it may call writeResultRows first).
    RowsWriter writeRows;
};

// One value into a cell as the rows writers show it: text without its leading and
// trailing blanks (always text), a date-time as text in the program's date format, an
// empty value nothing, any other value as it is.
void writeShownValue(workbook::Sheet& sheet, std::uint32_t row, std::uint32_t column, const workbook::Value& v);

// The default rows writer: from the first data row on, one sheet row per result row;
// entry i of the column list goes to sheet column i: text without its leading and
// trailing blanks, a date-time as text in the program's date format, any other value as
// it is. Then the widths the width rule selects, on the columns `f_celdaC` names.
void writeResultRows(workbook::Workbook& book, workbook::Sheet& sheet, const ReportDefinition& def,
                     const ReportRun& run);

enum class ReportEnd {
    Shown,        // saved under Reportes/ and opened
    NoTemplate,   // the template check failed: no table was opened, no file made
    NotShown,     // the workbook could not be saved or opened
};

struct ReportOutcome {
    ReportEnd end = ReportEnd::NoTemplate;
    std::filesystem::path workbook;   // the saved workbook, when there is one
    std::string cfiletmp0;            // the work table's file
};

// The message of a workbook that no program opens, in a stop box; its title in the
// reports of the skeleton and in those of the per-level engine.
inline constexpr const char* kNoExcel =
    "No se puede procesar el archivo porque no tiene la aplicación\rMicrosoft Excel instalada en su computador.";
inline constexpr const char* kNoExcelTitle = "Exportar a Excel";
inline constexpr const char* kPerLevelTitle = "QOR Reportes v4";

// The end of every report: the workbook saved under Reportes/ as `name`'s and opened
// (Shown, its path in `saved`). One that cannot be saved says why (a full disk, no
// permission...) in a stop box titled `title`; one that no program opens stays in
// Reportes/ and the stop box says kNoExcel (NotShown).
ReportEnd showReport(core::Context& ctx, workbook::Workbook& book, const std::string& name, const char* title,
                     std::chrono::system_clock::time_point when, std::filesystem::path& saved);

// The template check: <name>.XLT, then <name>.XLTX, in the templates folder (names
// matched without regard to letter case); each one missing is said in the status
// window for up to 10 seconds, or until a key or a click. Nothing when neither exists.
std::optional<std::filesystem::path> findReportTemplate(core::Context& ctx, const std::string& name);

// A whole run. Failures of the tables or of the template (missing table, damaged
// template, missing sheet) are thrown for the caller's error handler, as dbf::Error or
// workbook::Error. The work table is erased however the run ends.
ReportOutcome runReport(core::Context& ctx, const FilterView& view, const ReportDefinition& def,
                        std::chrono::system_clock::time_point when = std::chrono::system_clock::now());

}  // namespace reports
