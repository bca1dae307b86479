// The older per-level report engine: one report written as a new workbook, without a
// template, with one sheet per unit at the scope's own level and at the levels below
// it. The calling program builds each pass's work table; the engine decides the passes
// and writes the sheets:
//
//     reports::PerLevelRun run(ctx);
//     run.ccriterio = f_DescCriterio(ctx.session.vm, view);
//     run.ExcelHead_Adicionales = [](workbook::Sheet& s) { s.setText("B7", "..."); };
//     reports::ProcesosPorNivel(ctx.session, [&](int cpresenta) {        // `p_ReportesX`
//         reports::WorkTable trabajo(ctx, {...count fields...});
//         ... rows with RegNiveles(cpresenta, codes, row) ...
//         trabajo.order(cpresenta);
//         reports::SendExcel(run, {cpresenta, &trabajo, lcampos});
//     });
//     reports::showWorkbook(run, "r_programa");
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/context.h"
#include "dbf/field.h"
#include "dbf/record.h"
#include "dbf/table.h"
#include "reports/skeleton.h"
#include "reports/temp_file.h"
#include "workbook/sheet.h"
#include "workbook/workbook.h"

namespace reports {

// `ProcesosPorNivel`: runs the pass callback once per pass level of the scope level
// `_vmnivel` (5: 5, 4; 4: 4, 3, 2, 1; 3: 3, 2, 1; 2: 2, 1; 1: 1; 6: 6, 7; 7: 7, 8;
// 8: 8, 1). The extra passes of a directorate or network scope run narrowed: `_vmnivel`
// one level down with `_cred` (and `_cmred`) "00"; the scope level and codes get their
// values back after the last pass, and also when a pass fails.
void ProcesosPorNivel(core::Session& s, const std::function<void(int cpresenta)>& p_ReportesX);
// The pass levels alone, in order.
std::vector<int> perLevelPasses(int vmnivel);

// The unit codes of an establishment, as its own table stores them.
struct UnitCodes {
    std::string cod_disa, cod_red, cod_mic, cod_estab, cod_dpto, cod_prov, cod_dist;
};
// The unit key at a pass level: the codes of the level joined (none at level 5).
std::string unitKey(int cpresenta, const UnitCodes& c);

// The work table `trabajo` of a pass, in a fresh file of Temp/ erased with it: the
// unit code fields, then the calling program's own (`codigo` first among them). It is
// scratch (dbf::Table::createScratch): never flushed, since no later run opens it.
class WorkTable {
public:
    WorkTable(const core::Context& ctx, std::vector<dbf::Field> own);
    dbf::Table& table() { return table_; }
    const std::string& path() const { return file_.path(); }
    dbf::Record blankRecord() const { return table_.blankRecord(); }
    // Appends rows; call order() once they are all in.
    void append(std::vector<dbf::Record> rows);
    // The rows in the order of the pass level's unit key followed by `codigo`, as the
    // index of the pass orders them.
    void order(int cpresenta);
    // The rows in that order.
    const std::vector<dbf::Record>& rows() const { return rows_; }

private:
    TempFile file_;
    dbf::Table table_;
    std::vector<dbf::Record> rows_;
};

// `RegNiveles`: fills the unit codes of a work-table row that the pass level needs
// from the establishment's codes; a field narrower than its code keeps the first characters.
void RegNiveles(int cpresenta, const UnitCodes& from, dbf::Record& row);
// The unit codes a work-table row holds.
UnitCodes rowCodes(const dbf::Record& row);

// An entry of the column list `lcampos`.
struct LevelColumn {
    std::string field;     // the work-table field shown in the column
    std::string heading;   // written in row 8
    double width = 10;
    bool centre = false;
};

// What the engine reads of the calling program while it runs.
struct PerLevelRun {
    explicit PerLevelRun(core::Context& c) : ctx(c) {}
    core::Context& ctx;
    int chojan = 0;                       // sheets written so far
    std::string ctitulo1, ctitulo2;       // title and subtitle
    std::string ccriterio;                // the criteria caption
    // The calling program's own cells of row 7, on the sheet being written.
    std::function<void(workbook::Sheet&)> ExcelHead_Adicionales;
    // The establishments' descriptions (level 1 units) by their code; blank when unset.
    std::function<std::string(const std::string& cod_estab)> establishmentName;
    // The new workbook, made with the first sheet.
    std::optional<workbook::Workbook> book;
};

// One pass as SendExcel takes it.
struct LevelPass {
    int cpresenta = 5;
    const WorkTable* trabajo = nullptr;   // ordered
    std::vector<LevelColumn> lcampos;     // `ncolsr` is its size
};

// `SendExcel`: the sheets of a pass: at level 5 one sheet of every row, described by
// `_centinombre`; at any other level one per unit with rows, in ascending unit key,
// described from the unit's table (a blank key, a network "00" at level 3 and a
// micro-network "00" at level 2 get no sheet).
void SendExcel(PerLevelRun& run, const LevelPass& pass);

// `Excel`: adds one sheet of the given rows, described by `ldescentidad`.
void Excel(PerLevelRun& run, const LevelPass& pass, const std::vector<const dbf::Record*>& rows,
           const std::string& ldescentidad);

// The sheet name of sheet number `chojan`: `chojan` - 1, a blank and the trimmed
// description, without the characters a sheet name cannot hold, cut to 30 characters.
std::string perLevelSheetName(int chojan, std::string_view description);

// `f_celda`: a cell's address, "G3" for row 3 and column 7.
std::string f_celda(int row, int column);

// The address helpers of columns 1 to 78 (A to BZ): `xlsColumn` gives the letters of
// `f_celdaC` and throws workbook::Error for any other column; `xlsCell` "G3";
// `xlsRange` "A1:G3"; `xlsRows` "3:7"; `xlsColumns` "A:G".
std::string xlsColumn(int column);
std::string xlsCell(int row, int column);
std::string xlsRange(int row1, int column1, int row2, int column2);
std::string xlsRows(int row1, int row2);
std::string xlsColumns(int column1, int column2);

// `xlsCreateObjeto`: whether a workbook can be made and shown, that is saved in the
// root's Reportes folder (made when missing); otherwise says so in a stop box titled
// "QOR Reportes v4", as a missing Excel, and gives false.
bool xlsCreateObjeto(core::Context& ctx);
// `xlsDestroyObjeto`: nothing to release; the workbook goes with its run.
inline void xlsDestroyObjeto() {}

// `LineasYBordes`: frames the heading block (medium edges, thin inner vertical lines,
// dotted inner horizontal lines when it has more than one row, the fill of colour index
// 33 and font colour index 1) and the body block (the same edges and vertical lines,
// no horizontal ones) of the columns c1 to c2.
void LineasYBordes(workbook::Sheet& sheet, int c1, int c2, int hr1, int hr2, int br1, int br2);

// The end of a run: a workbook that got sheets is shown as every report's is
// (showReport), its boxes titled kPerLevelTitle. A run without sheets has no workbook
// (NotShown).
ReportOutcome showWorkbook(PerLevelRun& run, const std::string& program);

}  // namespace reports
