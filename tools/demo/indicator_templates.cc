#include "tools/demo/indicator_templates.h"

#include <filesystem>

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

// Ministry and office, a title, and bold labels beside the cells the programs fill.
void banner(workbook::Sheet& s, const std::string& titleCell, const std::string& title,
            const std::vector<std::pair<std::string, std::string>>& labels) {
    s.setText("A1", kMinistry);
    s.setText("A2", kOffice);
    s.format("A1:A2", bold());
    workbook::Format big = bold();
    big.font.size = 14;
    s.setText(titleCell, title);
    s.format(titleCell, big);
    for (const auto& [cell, text] : labels) {
        s.setText(cell, text);
        s.format(cell, bold());
    }
}

std::string range(std::uint32_t row1, std::uint32_t col1, std::uint32_t row2, std::uint32_t col2) {
    return cellName(row1, col1) + ":" + cellName(row2, col2);
}

// Rows of labels in column B from a sheet row on.
void labels(workbook::Sheet& s, std::uint32_t row, const std::vector<const char*>& texts) {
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
    for (std::uint32_t k = 0; k < 5; ++k) r.setText(10, 3 + k, professionals[k]);
    r.setText("H10", "Total");
    r.setText("I10", "Nacidos vivos");
    r.setText("J10", "Nacidos muertos");
    headingBlock(r, "B10:J10");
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
    auto byBand = [&](std::uint32_t row, const char* title) {
        r.setText(row, 2, title);
        for (std::uint32_t b = 0; b < 4; ++b) r.setText(row, 7 + b, bands[b]);
        headingBlock(r, range(row, 2, row, 10));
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
    labels(r, 65, {bands[0], bands[1], bands[2], bands[3]});
    r.setColumnWidth("B", 58);
    r.setColumnWidth("C:J", 12);

    workbook::Sheet& p = book.addSheet("Partos");
    banner(p, "B3", "REPORTE MENSUAL DE PARTOS ATENDIDOS POR ESTABLECIMIENTO DE SALUD", {});
    const char* types[] = {"Instituto de salud especializado", "Hospital de atención general",
                           "Hospital de atención especializada", "Centro o puesto de salud"};
    p.setText("A9", "Código");
    p.merge("A9:A11");
    p.setText("B9", "Establecimiento");
    p.merge("B9:B11");
    for (std::uint32_t g = 0; g < 4; ++g) {
        const std::uint32_t first = 5 + 8 * g;
        p.setText(9, first, types[g]);
        p.merge(range(9, first, 9, first + 7));
        p.setText(10, first, "Partos atendidos por");
        p.merge(range(10, first, 10, first + 5));
        p.setText(10, first + 6, "Nacidos");
        p.merge(range(10, first + 6, 10, first + 7));
        for (std::uint32_t k = 0; k < 5; ++k) p.setText(11, first + k, professionals[k]);
        p.setText(11, first + 5, "Total");
        p.setText(11, first + 6, "Vivos");
        p.setText(11, first + 7, "Muertos");
    }
    headingBlock(p, "A9:AJ11");
    p.setRowHeight(11, 45);
    book.saveTemplate(file);
}

// "R02_Egr_Meses" and "R02_Eme_Meses": sheet "Hoja1", the unit rows from row 10: code,
// name, two hidden columns, the category and the twelve months.
void monthly(const std::filesystem::path& file, const char* what) {
    workbook::Workbook book;
    workbook::Sheet& s = book.addSheet("Hoja1");
    banner(s, "A3", std::string("TOTAL DE ") + what + " POR MESES",
           {{"P2", "Fecha :"}, {"F5", "Periodo :"}, {"F6", "Ámbito :"}, {"F7", "Criterios :"}});
    const char* months[] = {"Enero", "Febrero", "Marzo", "Abril", "Mayo", "Junio", "Julio",
                            "Agosto", "Setiembre", "Octubre", "Noviembre", "Diciembre"};
    s.setText("A9", "Código");
    s.setText("B9", "Ámbito / Establecimiento");
    s.setText("E9", "Categoría");
    for (std::uint32_t m = 0; m < 12; ++m) s.setText(9, 6 + m, months[m]);
    headingBlock(s, "A9:Q9");
    s.setColumnWidth("A", 15);
    s.setColumnWidth("B", 50);
    s.setColumnWidth("E", 10);
    s.setColumnWidth("F:Q", 9);
    book.saveTemplate(file);
}

// The service tables of "R04_Egr_Ups_Sexo", "R05_Egr_Ups_Estancias" and
// "R06_Egr_Ups_Estancias_Reshab": sheet "Hoja1", rows from 11.
struct ServiceTemplate {
    const char* name;
    const char* title;
    const char* dateLabel;
    const char* periodLabel;
    const char* scopeLabel;
    std::vector<const char*> headings;
};

void serviceTable(const ServiceTemplate& t, const std::filesystem::path& file) {
    workbook::Workbook book;
    workbook::Sheet& s = book.addSheet("Hoja1");
    banner(s, "A3", t.title, {{t.dateLabel, "Fecha :"}, {t.periodLabel, "Periodo :"}, {t.scopeLabel, "Ámbito :"}});
    for (std::uint32_t c = 0; c < t.headings.size(); ++c) s.setText(10, c + 1, t.headings[c]);
    headingBlock(s, range(10, 1, 10, static_cast<std::uint32_t>(t.headings.size())));
    s.setColumnWidth("A", 12);
    s.setColumnWidth("B:D", 30);
    s.setColumnWidth(columnLetters(static_cast<std::uint32_t>(t.headings.size()) - 2), 50);
    book.saveTemplate(file);
}

const ServiceTemplate kServices[] = {
    {"R04_Egr_Ups_Sexo", "EGRESOS SEGÚN SERVICIO POR SEXO Y CATEGORÍA DE ESTABLECIMIENTO", "F2", "B5", "B6",
     {"Código", "Establecimiento", "Categoría", "Servicio", "Masculino", "Femenino"}},
    {"R05_Egr_Ups_Estancias", "ESTANCIAS SEGÚN SERVICIO POR SEXO Y CATEGORÍA DE ESTABLECIMIENTO", "J2", "B5", "B6",
     {"Código", "Establecimiento", "Categoría", "Servicio", "Estancias masculino", "Estancias femenino"}},
    {"R06_Egr_Ups_Estancias_Reshab", "ESTANCIAS SEGÚN SEXO POR RESIDENCIA HABITUAL", "K2", "C5", "C6",
     {"Ubigeo", "Departamento", "Provincia", "Distrito", "Servicio", "Estancias masculino", "Estancias femenino"}},
};

// "R_DNT_Fto2016": the case list goes to "Hoja1" (its first row names the columns);
// "HTA" takes the header cells and sums the list's cases by age band.
void ncd(const std::filesystem::path& file) {
    workbook::Workbook book;
    workbook::Sheet& h = book.addSheet("HTA");
    banner(h, "A3", "CASOS DE ENFERMEDADES NO TRASMISIBLES",
           {{"I2", "Fecha :"}, {"B4", "Periodo :"}, {"B5", "Ámbito :"}, {"B6", "Criterios :"}});
    const char* bands[] = {"Menores de 5 años y edad en meses o días", "5 - 11 años", "12 - 17 años", "18 - 29 años",
                           "30 - 39 años", "40 - 59 años", "60 años a más"};
    h.setText("B8", "Grupo de edad");
    h.setText("C8", "Casos");
    headingBlock(h, "B8:C8");
    for (std::uint32_t b = 0; b < 7; ++b) {
        h.setText(9 + b, 2, bands[b]);
        h.setFormula(9 + b, 3, "SUMIF(Hoja1!L:L," + std::to_string(b) + ",Hoja1!N:N)");
    }
    h.setText("B16", "Total");
    h.format("B16", bold());
    h.setFormula("C16", "SUM(C9:C15)");
    h.setColumnWidth("B", 40);
    book.addSheet("Hoja1");
    book.saveTemplate(file);
}

}  // namespace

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
    for (const ServiceTemplate& t : kServices) serviceTable(t, f / (std::string(t.name) + ".xltx"));
    ncd(f / "R_DNT_Fto2016.xltx");
}

}  // namespace demo
