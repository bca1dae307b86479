/*
 * Runs a report once per level pass, splits each pass's rows into organisational units and writes
 * one formatted sheet per unit. ProcesosPorNivel chooses the passes and calls the report back for
 * each one. Within a pass, rows carry unit codes cut to field width, go into a WorkTable, and must
 * be ordered for that pass before SendExcel groups them and calls Excel per unit. PerLevelRun is
 * the state shared by all passes: its sheet counter and workbook carry on from one pass to the
 * next, until showWorkbook presents the result.
 */
#include "reports/per_level.h"

#include <algorithm>

#include "core/desktop_opener.h"
#include "core/text.h"
#include "dbf/error.h"
#include "reports/caption.h"
#include "reports/unit_names.h"
#include "core/table_export.h"
#include "workbook/error.h"
#include "workbook/format.h"
#include "workbook/report.h"

namespace reports {
namespace {

using core::rtrim;

// The scope level and codes that the narrowed passes change, given back however the
// passes end.
class Narrowing {
public:
    explicit Narrowing(core::Session& s) : s_(s), nivel_(s.vm._vmnivel), red_(s._cred), mred_(s._cmred) {}
    ~Narrowing() {
        s_.vm._vmnivel = nivel_;
        s_._cred = red_;
        s_._cmred = mred_;
    }
    // A copy would put the saved values back a second time, when it is destroyed.
    Narrowing(const Narrowing&) = delete;
    Narrowing& operator=(const Narrowing&) = delete;

private:
    core::Session& s_;
    double nivel_;
    std::string red_, mred_;
};

// A level that is not a whole number becomes 0, which has no passes and no scope text: 4.5 gives
// 0, so ProcesosPorNivel calls nothing.
int levelOf(double vmnivel) {
    return vmnivel == static_cast<int>(vmnivel) ? static_cast<int>(vmnivel) : 0;
}

// Every work table has all seven, whatever its pass, so rowCodes can read any row; a pass fills
// just the ones keyFields lists.
const char* const kCodeFields[] = {"cod_disa", "cod_red", "cod_mic", "cod_estab", "cod_dpto", "cod_prov", "cod_dist"};

// The unit-code fields a pass level fills, in key order.
std::vector<const char*> keyFields(int cpresenta) {
    switch (cpresenta) {
    case 4: return {"cod_disa"};
    case 3: return {"cod_disa", "cod_red"};
    case 2: return {"cod_disa", "cod_red", "cod_mic"};
    case 1: return {"cod_estab"};
    case 6: return {"cod_dpto"};
    case 7: return {"cod_dpto", "cod_prov"};
    case 8: return {"cod_dpto", "cod_prov", "cod_dist"};
    // Level 5 also lands here: its key is empty, so its rows are ordered by `codigo` alone.
    default: return {};
    }
}

// Any name not tested falls through to `cod_dist`. The result refers into `c`, so `c` must outlive
// it.
const std::string& codeOf(const UnitCodes& c, std::string_view field) {
    if (field == "cod_disa") return c.cod_disa;
    if (field == "cod_red") return c.cod_red;
    if (field == "cod_mic") return c.cod_mic;
    if (field == "cod_estab") return c.cod_estab;
    if (field == "cod_dpto") return c.cod_dpto;
    if (field == "cod_prov") return c.cod_prov;
    return c.cod_dist;
}

// The row's stored key at the pass level: its code fields full width, then `codigo`.
std::string storedKey(const dbf::Record& r, int cpresenta, bool withCodigo) {
    std::string k;
    for (const char* f : keyFields(cpresenta)) k += r[f].text();
    if (withCodigo) k += r["codigo"].text();
    return k;
}

// The text of A2 on a run's first sheet, by the scope level.
std::string firstSheetScope(int vmnivel, const std::string& description) {
    switch (vmnivel) {
    case 5: return "(TODOS)";
    case 4: return "TODA LA DIRESA/DISA";
    case 3: return "TODA LA RED";
    case 2: return "TODA LA MICRORED";
    case 1: return description;
    case 6: return "TODO EL DEPARTAMENTO";
    case 7: return "TODA LA PROVINCIA";
    case 8: return "TODO EL DISTRITO";
    default: return "";
    }
}

workbook::Line line(workbook::LineStyle s) { return workbook::Line{s, std::nullopt}; }

}  // namespace

// The order matters to ProcesosPorNivel: pass 2 has to come before pass 1, because the narrowing
// done for pass 2 stays in force for pass 1.
std::vector<int> perLevelPasses(int vmnivel) {
    switch (vmnivel) {
    case 5: return {5, 4};
    case 4: return {4, 3, 2, 1};
    case 3: return {3, 2, 1};
    case 2: return {2, 1};
    case 1: return {1};
    case 6: return {6, 7};
    case 7: return {7, 8};
    case 8: return {8, 1};
    default: return {};
    }
}

void ProcesosPorNivel(core::Session& s, const std::function<void(int cpresenta)>& p_ReportesX) {
    // Read before anything is narrowed, so the passes and the tests below follow the original
    // level even while the session holds a changed one.
    const int scope = levelOf(s.vm._vmnivel);
    Narrowing back(s);
    for (int cpresenta : perLevelPasses(scope)) {
        // The establishments of a directorate without network, and those of a network
        // (or of the directorate) without micro-network.
        if (scope == 4 && cpresenta == 2) {
            // Not undone between passes. From scope 4, pass 2 runs at level 3 with network "00",
            // then pass 1 at level 2 with both network and micro-network "00". From scope 3, pass
            // 1 keeps the session's own network and changes only the micro-network.
            s.vm._vmnivel = 3;
            s._cred = "00";
        } else if ((scope == 4 || scope == 3) && cpresenta == 1) {
            s.vm._vmnivel = 2;
            s._cmred = "00";
        }
        p_ReportesX(cpresenta);
    }
}

// Joins the codes exactly as given, without padding: at level 3, "01" and "05" give "0105". It
// equals the key of a stored row only if the codes already have their full field width.
std::string unitKey(int cpresenta, const UnitCodes& c) {
    std::string k;
    for (const char* f : keyFields(cpresenta)) k += codeOf(c, f);
    return k;
}

namespace {
std::vector<dbf::Field> workFields(std::vector<dbf::Field> own) {
    std::vector<dbf::Field> fields;
    // The establishment code is 9 wide and the others 2; RegNiveles and the stored keys depend on
    // these widths.
    for (const char* f : kCodeFields) fields.push_back(dbf::Field::character(f, std::string_view(f) == "cod_estab" ? 9 : 2));
    for (dbf::Field& f : own) fields.push_back(std::move(f));
    return fields;
}
}  // namespace

// The table is created at the path `file_` supplies, so `file_` must stay declared before `table_`
// in the class: members are initialised in declaration order.
WorkTable::WorkTable(const core::Context& ctx, std::vector<dbf::Field> own)
    : file_(ctx), table_(dbf::Table::createScratch(file_.path(), workFields(std::move(own)))) {}

void WorkTable::append(std::vector<dbf::Record> rows) { table_.appendAll(rows); }

// Reloads the rows from the table, so whatever was appended since the last call shows up only
// after calling this again. Unit codes lead the key and `codigo` follows, which keeps a unit's
// rows adjacent; equal keys stay in table order.
void WorkTable::order(int cpresenta) {
    rows_ = table_.readAll();
    std::vector<std::pair<std::string, size_t>> keys;
    for (size_t i = 0; i < rows_.size(); ++i) keys.emplace_back(storedKey(rows_[i], cpresenta, true), i);
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<dbf::Record> sorted;
    sorted.reserve(rows_.size());
    for (const auto& k : keys) sorted.push_back(std::move(rows_[k.second]));
    rows_ = std::move(sorted);
}

// Fills only the code fields of this pass and leaves the rest of the row alone. Each code is cut
// or padded to its field: for a width of 2, "0512" becomes "05" and "5" becomes "5 ".
void RegNiveles(int cpresenta, const UnitCodes& from, dbf::Record& row) {
    for (const char* f : keyFields(cpresenta)) {
        const size_t width = static_cast<size_t>(row.schema().fields()[static_cast<size_t>(row.schema().index(f))].length);
        row[f] = core::padRight(core::utf8Substr(codeOf(from, f), 0, width), width);
    }
}

// The values are positional, so their order must match the members of UnitCodes.
UnitCodes rowCodes(const dbf::Record& row) {
    return {row["cod_disa"].text(), row["cod_red"].text(), row["cod_mic"].text(), row["cod_estab"].text(),
            row["cod_dpto"].text(), row["cod_prov"].text(), row["cod_dist"].text()};
}

void SendExcel(PerLevelRun& run, const LevelPass& pass) {
    core::Context& ctx = run.ctx;
    ctx.ui.status("Procesando Tabla...", -1);
    const std::vector<dbf::Record>& rows = pass.trabajo->rows();
    // Level 5 has an empty key, which the loop below would skip as blank. It therefore gets a
    // single sheet with all the rows, made even when there are none.
    if (pass.cpresenta == 5) {
        std::vector<const dbf::Record*> all;
        for (const dbf::Record& r : rows) all.push_back(&r);
        Excel(run, pass, all, ctx.session._centinombre);
        return;
    }

    ctx.ui.status("Preparando las presentaciones", -1);
    const UnitNames names(ctx.tables, pass.cpresenta);
    // The rows come ordered by unit key: each unit's rows lie together.
    for (size_t i = 0; i < rows.size();) {
        const std::string key = storedKey(rows[i], pass.cpresenta, false);
        std::vector<const dbf::Record*> unit;
        // Moves `i` past the whole unit before any `continue`, so a skipped unit cannot stall the
        // outer loop.
        for (; i < rows.size() && storedKey(rows[i], pass.cpresenta, false) == key; ++i) unit.push_back(&rows[i]);
        const UnitCodes c = rowCodes(*unit.front());
        if (core::isBlank(key)) continue;
        // Units coded "00" get no sheet at their own level; the narrowed passes of
        // ProcesosPorNivel cover their establishments lower down.
        if (pass.cpresenta == 3 && core::exactEquals(c.cod_red, "00")) continue;
        if (pass.cpresenta == 2 && core::exactEquals(c.cod_mic, "00")) continue;
        std::string description;
        if (pass.cpresenta == 1) {
            // Without a name callback, or when the name is not found, the sheet is still made,
            // with an empty description.
            if (run.establishmentName) description = run.establishmentName(c.cod_estab);
        } else if (const std::string* name = names.find(key)) {
            description = *name;
        }
        ctx.ui.status("Generando: " + core::trim(description), -1);
        Excel(run, pass, unit, description);
    }
}

// The number in front keeps names distinct when two units share a description, and survives the
// cut because it leads. Sheet 1 of "RED A/B" is named "0 RED AB". Dropping single bytes does not
// break UTF-8 text, since the removed characters are all ASCII.
std::string perLevelSheetName(int chojan, std::string_view description) {
    std::string name = std::to_string(chojan - 1) + " ";
    for (char ch : core::trim(description))
        if (std::string_view(":\\/?*[]").find(ch) == std::string_view::npos) name += ch;
    return workbook::cutSheetName(name, 30);
}

std::string f_celda(int row, int column) { return f_celdaC(column) + std::to_string(row); }

std::string xlsColumn(int column) {
    // 78 is column BZ, the last one accepted. The other xls helpers for cells, ranges and columns
    // inherit this limit; f_celda does not check it.
    if (column > 78) throw workbook::Error("La columna " + std::to_string(column) + " no tiene letras en este reporte");
    return f_celdaC(column);
}

std::string xlsCell(int row, int column) { return xlsColumn(column) + std::to_string(row); }

std::string xlsRange(int row1, int column1, int row2, int column2) {
    return xlsCell(row1, column1) + ":" + xlsCell(row2, column2);
}

std::string xlsRows(int row1, int row2) { return std::to_string(row1) + ":" + std::to_string(row2); }

std::string xlsColumns(int column1, int column2) { return xlsColumn(column1) + ":" + xlsColumn(column2); }

// Creates nothing: it tests that the reports folder can be written and tells the user when it
// cannot.
bool xlsCreateObjeto(core::Context& ctx) {
    if (workbook::reportsFolderWritable(ctx.folders.root)) return true;
    ctx.ui.message(kNoExcel, "QOR Reportes v4", core::Icon::Stop);
    return false;
}

void Excel(PerLevelRun& run, const LevelPass& pass, const std::vector<const dbf::Record*>& rows,
           const std::string& ldescentidad) {
    const core::Session& s = run.ctx.session;
    ++run.chojan;
    // The workbook is made with the first sheet only, so a run must start with its counter at 0;
    // otherwise `*run.book` below would have no workbook to refer to.
    if (run.chojan == 1) {
        run.book.emplace();
        run.book->setDefaultFont("Tahoma", 8);
    }
    workbook::Workbook& book = *run.book;
    workbook::Sheet& sheet = book.addSheet(perLevelSheetName(run.chojan, ldescentidad));
    book.setActiveSheet(sheet);

    const int ncolsr = static_cast<int>(pass.lcampos.size());
    // At least column A, so the heading ranges stay valid when the pass has no columns.
    const std::string last = f_celdaC(std::max(ncolsr, 1));
    // The rows from row 10, each column its field.
    std::uint32_t r = 10;
    for (const dbf::Record* row : rows) {
        for (int i = 0; i < ncolsr; ++i) {
            const int f = row->schema().index(pass.lcampos[static_cast<size_t>(i)].field);
            if (f < 0) throw workbook::Error("La tabla de trabajo no tiene el campo " + pass.lcampos[static_cast<size_t>(i)].field);
            // Memo fields are left as empty cells; their column and heading remain.
            if (row->schema().fields()[static_cast<size_t>(f)].type == dbf::FieldType::Memo) continue;
            writeShownValue(sheet, r, static_cast<std::uint32_t>(i + 1), core::cellValue((*row)[static_cast<size_t>(f)]));
        }
        ++r;
    }
    // Applied to whole columns ahead of the heading block, which then sets its own alignment in
    // the heading rows.
    workbook::Format centred;
    centred.horizontal = workbook::HAlign::Center;
    for (int i = 0; i < ncolsr; ++i)
        if (pass.lcampos[static_cast<size_t>(i)].centre) {
            const std::string col = f_celdaC(i + 1);
            sheet.format(col + ":" + col, centred);
        }

    // The heading block.
    auto format = [&](const std::string& range, auto&& change) {
        workbook::Format f;
        change(f);
        sheet.format(range, f);
    };
    sheet.setText("A1", s._centinombre);
    sheet.setText("A2", run.chojan == 1 ? firstSheetScope(levelOf(s.vm._vmnivel), ldescentidad) : ldescentidad);
    format("A1:" + last + "2", [](workbook::Format& f) {
        f.horizontal = workbook::HAlign::Left;
        f.font.size = 8;
    });
    sheet.setText("A3", run.ctitulo1);
    sheet.setText("A4", run.ctitulo2);
    sheet.setText("A5", s._cperiodo);
    format("A3:" + last + "5", [](workbook::Format& f) { f.horizontal = workbook::HAlign::Center; });
    format("A3:" + last + "3", [](workbook::Format& f) { f.font.bold = true; });
    format("A3", [](workbook::Format& f) { f.font.size = 10; });
    if (ncolsr > 1)
        for (int row = 3; row <= 5; ++row) sheet.merge("A" + std::to_string(row) + ":" + last + std::to_string(row));
    sheet.setText("A6", "---> " + run.ccriterio);
    format("A6", [](workbook::Format& f) { f.horizontal = workbook::HAlign::Left; });
    format("A7:" + last + "7", [](workbook::Format& f) { f.horizontal = workbook::HAlign::Center; });
    // Called before the row 8 headings are written, so text it puts there under a report column is
    // replaced. Row 7 is its place for extra headings, made bold just after.
    if (run.ExcelHead_Adicionales) run.ExcelHead_Adicionales(sheet);
    format("A7:" + last + "7", [](workbook::Format& f) { f.font.bold = true; });
    for (int i = 0; i < ncolsr; ++i) sheet.setText(8, static_cast<std::uint32_t>(i + 1), pass.lcampos[static_cast<size_t>(i)].heading);
    format("A8:" + last + "8", [](workbook::Format& f) {
        f.horizontal = workbook::HAlign::Center;
        f.font.bold = true;
    });

    workbook::Format count;
    count.numberFormat = workbook::kCountFormat;
    for (int i = 0; i < ncolsr; ++i) {
        const LevelColumn& c = pass.lcampos[static_cast<size_t>(i)];
        const std::string col = f_celdaC(i + 1);
        // Tests the start of the field name: "col1" gets the count format, "codigo" does not.
        if (c.field.rfind("col", 0) == 0) sheet.format(col + ":" + col, count);
        sheet.setColumnWidth(col, c.width);
    }
    // `r` is now one past the last data row, so the frame takes in an empty row above and below
    // the data: three rows fill 10 to 12 and the body runs from 9 to 13.
    LineasYBordes(sheet, 1, ncolsr, 7, 8, 9, static_cast<int>(r));
}

// Frames the heading rows hr1 to hr2 and the body rows br1 to br2 separately, over columns c1 to
// c2, all inclusive.
void LineasYBordes(workbook::Sheet& sheet, int c1, int c2, int hr1, int hr2, int br1, int br2) {
    using workbook::LineStyle;
    auto range = [&](int r1, int r2) { return f_celda(r1, c1) + ":" + f_celda(r2, c2); };
    workbook::RangeBorders head;
    head.left = head.top = head.bottom = head.right = line(LineStyle::Medium);
    head.insideVertical = line(LineStyle::Thin);
    // Only a heading of more than one row has an inner horizontal edge to draw.
    if (hr1 != hr2) head.insideHorizontal = workbook::Line{LineStyle::Dotted, std::nullopt};
    sheet.setBorders(range(hr1, hr2), head);
    workbook::Format fill;
    fill.fill = workbook::Color::fromIndex(33);
    fill.font.color = workbook::Color::fromIndex(1);
    sheet.format(range(hr1, hr2), fill);

    workbook::RangeBorders body;
    body.left = body.top = body.bottom = body.right = line(LineStyle::Medium);
    body.insideVertical = line(LineStyle::Thin);
    body.insideHorizontal = line(LineStyle::None);
    sheet.setBorders(range(br1, br2), body);
}

// A run that made no sheet has no workbook, and ends as NotShown without calling showReport.
ReportOutcome showWorkbook(PerLevelRun& run, const std::string& program) {
    ReportOutcome out;
    out.end = ReportEnd::NotShown;
    if (run.book)
        out.end = showReport(run.ctx, *run.book, program, kPerLevelTitle, std::chrono::system_clock::now(), out.workbook);
    return out;
}

}  // namespace reports
