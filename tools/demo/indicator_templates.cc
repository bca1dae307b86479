/*
 * Builds seven report templates, each a workbook filled in memory and saved under its own name.
 * Small helpers give every report sheet the same banner, heading look and label style, and one
 * function per kind of report places the headings at fixed cells. Column positions are computed
 * from 1-based numbers, while banner cells are given as text such as "E3". Column widths appear
 * twice, once for the columns and once for the fitting of the heading row, and the two have to
 * agree.
 */
#include "tools/demo/indicator_templates.h"

#include <filesystem>
#include <iterator>

#include "core/ncd_cases.h"
#include "tools/demo/template_print.h"
#include "workbook/cellref.h"
#include "workbook/workbook.h"

namespace demo {
namespace {

using workbook::cellName;
using workbook::columnLetters;

const char* kMinistry = "MINISTERIO DE SALUD";
const char* kOffice = "Oficina General de Estadística e Informática";

workbook::Format bold() {
    workbook::Format f;
    f.font.bold = true;
    return f;
}

workbook::Format heading() {
    workbook::Format f = bold();
    f.horizontal = workbook::HAlign::Center;
    f.vertical = workbook::VAlign::Center;
    f.wrapText = true;
    f.fill = workbook::Color{0xD9D9D9};
    return f;
}

// A heading block: its look and thin lines around and between its cells.
void headingBlock(workbook::Sheet& s, const std::string& range) {
    s.format(range, heading());
    workbook::RangeBorders lines;
    lines.left = lines.right = lines.top = lines.bottom = lines.insideVertical = lines.insideHorizontal = workbook::Line{};
    s.setBorders(range, lines);
}

// A bold label, right-aligned: in a narrow column it runs into the empty cell on its left
// rather than being cut by the value on its right.
workbook::Format label() {
    workbook::Format f = bold();
    f.horizontal = workbook::HAlign::Right;
    return f;
}

// Ministry and office, a title in a row tall enough for it, and labels beside the cells
// the programs fill.
void banner(workbook::Sheet& s, const std::string& titleCell, const std::string& title,
            const std::vector<std::pair<std::string, std::string>>& labels) {
    // A title in row 2 leaves row 1 alone to the ministry and its office.
    const std::uint32_t titleRow = workbook::parseCell(titleCell).row;
    if (titleRow > 2) {
        s.setText("A1", kMinistry);
        s.setText("A2", kOffice);
    } else {
        s.setText("A1", std::string(kMinistry) + " - " + kOffice);
    }
    // Both rows are covered in either form. When the title is in B2, A2 simply stays empty.
    s.format("A1:A2", bold());
    workbook::Format big = bold();
    big.font.size = 14;
    s.setText(titleCell, title);
    s.format(titleCell, big);
    s.setRowHeight(titleRow, kTitleRowHeight);
    for (const auto& [cell, text] : labels) {
        s.setText(cell, text);
        s.format(cell, label());
    }
}

// Takes the row before the column, so range(11, 3, 11, 7) gives "C11:G11".
std::string range(std::uint32_t row1, std::uint32_t col1, std::uint32_t row2, std::uint32_t col2) {
    return cellName(row1, col1) + ":" + cellName(row2, col2);
}

// Rows of labels in column B from a sheet row on.
void labels(workbook::Sheet& s, std::uint32_t row, const std::vector<const char*>& texts) {
    // The row is a copy that moves down one per text, so a list takes as many rows as it has
    // entries. Nine texts from row 18 end at row 26, clear of the next heading in row 29; a longer
    // list must keep that distance.
    for (const char* t : texts) s.setText(row++, 2, t);
}

// "R01_Egr_PartosFto2015": the summary sheet "RESUMEN" and the sheet "Partos" of the
// unit rows, from row 12: code, name, two hidden columns, then per establishment type
// the deliveries by professional, their total, live births and stillbirths.
void maternal(const std::filesystem::path& file) {
    workbook::Workbook book;
    workbook::Sheet& r = book.addSheet("RESUMEN");
    banner(r, "B2", "REPORTE DE PARTOS", {{"E3", "Periodo :"}, {"E4", "Ámbito :"}, {"I72", "Fecha :"}});

    const char* professionals[] = {"Gineco-obstetra", "Médico", "Obstetra", "Enfermera / Interno", "Técnico"};
    r.setText("B9", "Partos según tipo de establecimiento y profesional que atendió");
    r.format("B9", bold());
    r.setText("B10", "Tipo de establecimiento");
    // The professionals take columns 3 to 7, C to G, which is the span that the totals in H add
    // up.
    for (std::uint32_t k = 0; k < 5; ++k) r.setText(10, 3 + k, professionals[k]);
    r.setText("H10", "Total");
    r.setText("I10", "Nacidos vivos");
    r.setText("J10", "Nacidos muertos");
    headingBlock(r, "B10:J10");
    {
        // The width 12 given for these texts is the one set for columns C to J at the end of this
        // sheet. Change both together.
        std::vector<HeadingCell> cells = {{"Total", 12}, {"Nacidos vivos", 12}, {"Nacidos muertos", 12}};
        for (const char* p : professionals) cells.push_back({p, 12});
        fitHeadingRow(r, 10, cells);
    }
    labels(r, 11, {"Instituto de salud especializado", "Hospital o clínica de atención general",
                   "Hospital o clínica de atención especializada", "Centro de salud o puesto de salud"});
    for (std::uint32_t row = 11; row <= 14; ++row) r.setFormula(row, 8, "SUM(" + range(row, 3, row, 7) + ")");

    r.setText("B17", "Partos y nacimientos");
    r.setText("E17", "Casos");
    r.setText("J17", "Partos");
    headingBlock(r, "B17:J17");
    labels(r, 18, {"Partos de adolescentes (12 a 17 años)", "Partos de niñas (5 a 11 años)",
                   "Cesáreas y partos múltiples por cesárea (O820, O821, O828, O829, O842)",
                   "Nacimientos gemelares (Z372-Z374, Z383-Z385)", "Nacimientos de trillizos (Z375-Z377, Z387)",
                   "Otros nacimientos múltiples (Z386, Z388)", "Parto espontáneo de vértice (O8000)",
                   "Parto espontáneo de nalgas (O801)", "-"});

    const char* bands[] = {"5 - 11 años", "12 - 17 años", "18 - 29 años", "30 - 59 años"};
    // Writes a heading row for a table split by age: the title in B and the four bands in G to J,
    // columns 7 to 10. The look covers B to J, so the empty cells C to F are shaded as well. The
    // title is fitted to 58, the width of column B.
    auto byBand = [&](std::uint32_t row, const char* title) {
        r.setText(row, 2, title);
        std::vector<HeadingCell> cells = {{title, 58}};
        for (std::uint32_t b = 0; b < 4; ++b) {
            r.setText(row, 7 + b, bands[b]);
            cells.push_back({bands[b], 12});
        }
        headingBlock(r, range(row, 2, row, 10));
        fitHeadingRow(r, row, cells);
    };
    byBand(29, "Complicaciones del embarazo, parto y puerperio");
    labels(r, 30, {"Parto pretérmino (O470, O60X)", "Hiperemesis, mola y abortos (O20, O01-O03, O06)",
                   "Placenta previa y desprendimiento (O44, O45, O71)", "Hiperemesis gravídica (O21)",
                   "Infección de las vías genitourinarias (O23)", "Trastornos del líquido amniótico (O41)",
                   "Embarazo ectópico (O009)", "Hipertensión del embarazo (O11, O13, O14)"});
    byBand(40, "Complicaciones del embarazo, parto y puerperio (continuación)");
    labels(r, 41, {"Diabetes y tiroides (O24, E05, E010)", "Anemia (O990)",
                   "Polihidramnios, distocias y embarazo prolongado (O40X, O410, O48X, O360, O362)",
                   "Sepsis puerperal (O85X)", "Tuberculosis (A15, A16, O980)", "Retención de placenta (O730, O731)",
                   "Ruptura prematura de membranas (O42)", "Desprendimiento prematuro de placenta (O450, O458, O459)"});

    r.setText("B51", "Recién nacidos");
    r.setText("F51", "Casos");
    headingBlock(r, "B51:F51");
    labels(r, 52, {"Bajo peso al nacer (P050, P070, P071)", "Inmadurez extrema (P072)", "Asfixia del nacimiento (P21)",
                   "Dificultad respiratoria (P22, P23, P240)", "Sepsis bacteriana (P36)", "Sífilis congénita (A50)",
                   "Exposición al VIH (Z206)", "-"});

    r.setText("B64", "Atención del aborto");
    r.setText("C64", "AMEU (59813)");
    r.setText("D64", "Legrado (59812)");
    r.setText("E64", "Infección consecutiva (O080)");
    headingBlock(r, "B64:E64");
    fitHeadingRow(r, 64, {{"AMEU (59813)", 12}, {"Legrado (59812)", 12}, {"Infección consecutiva (O080)", 12}});
    // The bands run downwards here, in rows 65 to 68, where the tables above have them across.
    labels(r, 65, {bands[0], bands[1], bands[2], bands[3]});
    r.setColumnWidth("B", 58);
    r.setColumnWidth("C:J", 12);
    printLandscape(r, 2, 4);

    workbook::Sheet& p = book.addSheet("Partos");
    banner(p, "B3", "REPORTE MENSUAL DE PARTOS ATENDIDOS POR ESTABLECIMIENTO DE SALUD", {});
    // Where the establishment program writes "Establecimiento :".
    p.format("H5", label());
    const char* types[] = {"Instituto de salud especializado", "Hospital de atención general",
                           "Hospital de atención especializada", "Centro o puesto de salud"};
    p.setText("A9", "Código");
    p.merge("A9:A11");
    p.setText("B9", "Establecimiento");
    p.merge("B9:B11");
    for (std::uint32_t g = 0; g < 4; ++g) {
        // Each type takes eight columns from E on, so the groups start at 5, 13, 21 and 29. The
        // last one ends at 36, which is AJ, the edge used below for the heading block and the
        // widths.
        const std::uint32_t first = 5 + 8 * g;
        p.setText(9, first, types[g]);
        p.merge(range(9, first, 9, first + 7));
        // Six columns lie under this title, the five professionals and their total; the remaining
        // two, live births and stillbirths, lie under the next.
        p.setText(10, first, "Partos atendidos por");
        p.merge(range(10, first, 10, first + 5));
        p.setText(10, first + 6, "Nacidos");
        p.merge(range(10, first + 6, 10, first + 7));
        // Row 11 is the only heading row with a text in each count column, because the two rows
        // above it are merged across.
        for (std::uint32_t k = 0; k < 5; ++k) p.setText(11, first + k, professionals[k]);
        p.setText(11, first + 5, "Total");
        p.setText(11, first + 6, "Vivos");
        p.setText(11, first + 7, "Muertos");
    }
    headingBlock(p, "A9:AJ11");
    // The widths the report gives its columns: code and name 15, two hidden, counts 6.
    p.setColumnWidth("A:B", 15);
    // Width 0 is what hides C and D, which have no heading text for that reason.
    p.setColumnWidth("C:D", 0);
    p.setColumnWidth("E:AJ", 6);
    std::vector<HeadingCell> byProfessional = {{"Total", 6}, {"Vivos", 6}, {"Muertos", 6}};
    for (const char* k : professionals) byProfessional.push_back({k, 6});
    fitHeadingRow(p, 11, byProfessional);
    // A type's title spans eight merged columns of width 6, hence 48. A and B are merged downwards
    // over three rows and are left out of the fitting.
    fitHeadingRow(p, 9, {{types[0], 48}, {types[1], 48}, {types[2], 48}, {types[3], 48}});
    printLandscape(p, 9, 11);
    book.saveTemplate(file);
}

// "R02_Egr_Meses" and "R02_Eme_Meses": sheet "Hoja1", the unit rows from row 10: code,
// name, two hidden columns, the category and the twelve months.
void monthly(const std::filesystem::path& file, const char* what) {
    workbook::Workbook book;
    workbook::Sheet& s = book.addSheet("Hoja1");
    // The word passed in completes the title: "EGRESOS" gives "TOTAL DE EGRESOS POR MESES".
    banner(s, "A3", std::string("TOTAL DE ") + what + " POR MESES",
           {{"P2", "Fecha :"}, {"F5", "Periodo :"}, {"F6", "Ámbito :"}, {"F7", "Criterios :"}});
    // As short as the column list names them: a month column is 6 wide.
    const char* months[] = {"Ene", "Feb", "Mar", "Abr", "May", "Jun", "Jul", "Ago", "Set", "Oct", "Nov", "Dic"};
    s.setText("A9", "Código");
    s.setText("B9", "Ámbito / Establecimiento");
    s.setText("E9", "Categoría");
    // These widths repeat the ones set for B and E below, and the months' 6 that of F to Q.
    std::vector<HeadingCell> headings = {{"Ámbito / Establecimiento", 50}, {"Categoría", 10}};
    for (std::uint32_t m = 0; m < 12; ++m) {
        // January falls in column 6, F, and December in column 17, Q, the last column of the
        // heading block.
        s.setText(9, 6 + m, months[m]);
        headings.push_back({months[m], 6});
    }
    headingBlock(s, "A9:Q9");
    // The widths the report gives its columns.
    s.setColumnWidth("A", 15);
    s.setColumnWidth("B", 50);
    s.setColumnWidth("C:D", 0);
    s.setColumnWidth("E", 10);
    s.setColumnWidth("F:Q", 6);
    fitHeadingRow(s, 9, headings);
    printLandscape(s, 9, 9);
    book.saveTemplate(file);
}

// The service tables of "R04_Egr_Ups_Sexo", "R05_Egr_Ups_Estancias" and
// "R06_Egr_Ups_Estancias_Reshab": sheet "Hoja1", rows from 11.
struct ServiceTemplate {
    // Serves as the file name too, with ".xltx" added when it is written.
    const char* name;
    const char* title;
    // This and the next two are cell addresses for the banner's labels, not texts.
    const char* dateLabel;
    const char* periodLabel;
    const char* scopeLabel;
    // Its size decides how many columns the table has, starting at A.
    std::vector<const char*> headings;
    // Must have at least as many entries as the headings, since both are read with the same index
    // and the sizes are not compared.
    std::vector<double> widths;   // of the heading's columns
};

void serviceTable(const ServiceTemplate& t, const std::filesystem::path& file) {
    workbook::Workbook book;
    workbook::Sheet& s = book.addSheet("Hoja1");
    banner(s, "A3", t.title, {{t.dateLabel, "Fecha :"}, {t.periodLabel, "Periodo :"}, {t.scopeLabel, "Ámbito :"}});
    const std::uint32_t columns = static_cast<std::uint32_t>(t.headings.size());
    std::vector<HeadingCell> headings;
    // Sheet columns count from 1 and the vectors from 0, hence the c - 1. Text, column width and
    // fitting width are taken in the same step, which keeps them in agreement.
    for (std::uint32_t c = 1; c <= columns; ++c) {
        s.setText(10, c, t.headings[c - 1]);
        s.setColumnWidth(c, t.widths[c - 1]);
        headings.push_back({t.headings[c - 1], t.widths[c - 1]});
    }
    headingBlock(s, range(10, 1, 10, columns));
    fitHeadingRow(s, 10, headings);
    printLandscape(s, 10, 10);
    book.saveTemplate(file);
}

// A report of the same shape needs only an entry here and its name in the list of names; the
// writer loops over this table.
const ServiceTemplate kServices[] = {
    {"R04_Egr_Ups_Sexo", "EGRESOS SEGÚN SERVICIO POR SEXO Y CATEGORÍA DE ESTABLECIMIENTO", "F2", "B5", "B6",
     {"Código", "Establecimiento", "Categoría", "Servicio", "Masculino", "Femenino"},
     {12, 50, 10, 50, 12, 12}},
    {"R05_Egr_Ups_Estancias", "ESTANCIAS SEGÚN SERVICIO POR SEXO Y CATEGORÍA DE ESTABLECIMIENTO", "J2", "B5", "B6",
     {"Código", "Establecimiento", "Categoría", "Servicio", "Estancias masculino", "Estancias femenino"},
     {12, 50, 10, 50, 12, 12}},
    {"R06_Egr_Ups_Estancias_Reshab", "ESTANCIAS SEGÚN SEXO POR RESIDENCIA HABITUAL", "K2", "C5", "C6",
     {"Ubigeo", "Departamento", "Provincia", "Distrito", "Servicio", "Estancias masculino", "Estancias femenino"},
     {10, 25, 25, 30, 50, 12, 12}},
};

// "R_DNT_Fto2016": the case list goes to "Hoja1" (its first row names the columns);
// "HTA" takes the header cells and sums the list's cases by age band.
void ncd(const std::filesystem::path& file) {
    workbook::Workbook book;
    workbook::Sheet& h = book.addSheet("HTA");
    banner(h, "A3", "CASOS DE ENFERMEDADES NO TRASMISIBLES",
           {{"I2", "Fecha :"}, {"B4", "Periodo :"}, {"B5", "Ámbito :"}, {"B6", "Criterios :"}});
    // A band's position is its code: the formulas below look for 0 for the first band and 6 for
    // the last. Reordering these texts would put the counts beside the wrong ages.
    const char* bands[] = {"Menores de 5 años y edad en meses o días", "5 - 11 años", "12 - 17 años", "18 - 29 años",
                           "30 - 39 años", "40 - 59 años", "60 años a más"};
    h.setText("B8", "Grupo de edad");
    h.setText("C8", "Casos");
    headingBlock(h, "B8:C8");
    for (std::uint32_t b = 0; b < 7; ++b) {
        h.setText(9 + b, 2, bands[b]);
        // Adds column N of the list over the rows whose column L holds the band's code. Row 9
        // looks for 0 and row 15 for 6. Whole columns are named, so the list may have any length,
        // and its first row of column names matches no number. The sheet "Hoja1" has to keep this
        // name for the formulas to find it.
        h.setFormula(9 + b, 3, "SUMIF(Hoja1!L:L," + std::to_string(b) + ",Hoja1!N:N)");
    }
    h.setText("B16", "Total");
    h.format("B16", bold());
    // Covers the seven band rows, 9 to 15; another band would move this row and widen the sum.
    h.setFormula("C16", "SUM(C9:C15)");
    h.setColumnWidth("B", 40);
    printLandscape(h, 8, 8);
    // The case list, whose first row names its columns: each wide enough for its values
    // (a date for `fecegr`, names), as the report sets no width.
    workbook::Sheet& list = book.addSheet("Hoja1");
    // One width per case column, in their order. L, the band code, gets 7 and N, the summed
    // column, gets 6.
    const double widths[] = {8, 8, 12, 8, 6, 9, 11, 12, 12, 25, 25, 7, 5, 6};
    // Stops at the shorter of the two lists, so a case column added without a width here is left
    // as it is, and a surplus width is ignored.
    for (std::uint32_t c = 0; c < core::ncd::caseColumns().size() && c < std::size(widths); ++c)
        list.setColumnWidth(c + 1, widths[c]);
    printLandscape(list, 1, 1);
    book.saveTemplate(file);
}

}  // namespace

// Kept by hand beside the writer below, which spells the file names itself. A new template has to
// be entered in both.
const std::vector<std::string>& indicatorTemplateNames() {
    static const std::vector<std::string> names = {"R01_Egr_PartosFto2015", "R02_Egr_Meses", "R02_Eme_Meses",
                                                   "R04_Egr_Ups_Sexo", "R05_Egr_Ups_Estancias",
                                                   "R06_Egr_Ups_Estancias_Reshab", "R_DNT_Fto2016"};
    return names;
}

void writeIndicatorTemplates(const std::string& folder) {
    const std::filesystem::path f(folder);
    maternal(f / "R01_Egr_PartosFto2015.xltx");
    monthly(f / "R02_Egr_Meses.xltx", "EGRESOS");
    monthly(f / "R02_Eme_Meses.xltx", "EMERGENCIAS");
    // These three differ only in their data, so the table drives them; the other reports have
    // layouts of their own.
    for (const ServiceTemplate& t : kServices) serviceTable(t, f / (std::string(t.name) + ".xltx"));
    ncd(f / "R_DNT_Fto2016.xltx");
}

}  // namespace demo
