#include "tools/demo/templates.h"

#include <filesystem>

#include "tools/demo/immunisation_templates.h"
#include "tools/demo/indicator_templates.h"
#include "tools/demo/template_print.h"
#include "workbook/cellref.h"
#include "workbook/workbook.h"

namespace demo {
namespace {

using workbook::cellName;
using workbook::columnLetters;

// The morbidity workbooks: sheet "Hoja1", the title in A4, period, scope and criteria
// in C5 to C7, the row label in A8, the headings in rows 9 to 11 and the rows from 12:
// key, description, the diagnosis type in the by-type kind, a male and a female column
// per age band, and the total.
struct Morbidity {
    const char* name;
    const char* title;
    bool byType;     // a diagnosis-type column after the description
    bool fiveYear;   // the five-year bands of set "902", else the life stages of "901"
};

const Morbidity kMorbidity[] = {
    {"R03_Morbilidad_ev1", "Afecciones de Emergencias por Tipo de Diagnóstico", true, false},
    {"R03_Morbilidad_q1", "Afecciones de Emergencias por Tipo de Diagnóstico", true, true},
    {"R03_Morbilidad_ev2", "Morbilidad de Hospitalización", false, false},
    {"R03_Morbilidad_q2", "Morbilidad de Hospitalización", false, true},
    {"R03_Morbilidad_ev3", "Morbilidad de Emergencias", false, false},
    {"R03_Morbilidad_q3", "Morbilidad de Emergencias", false, true},
    {"R03_Egr_Morbilidad_ev", "Morbilidad de Hospitalización", false, false},
    {"R03_Egr_Morbilidad_q", "Morbilidad de Hospitalización", false, true},
};

std::vector<std::string> bandCaptions(bool fiveYear) {
    if (!fiveYear) return {"0 - 11 años", "12 - 17 años", "18 - 29 años", "30 - 59 años", "60 años a más"};
    std::vector<std::string> b = {"0 - 5 años"};
    for (int from = 6; from <= 76; from += 5) b.push_back(std::to_string(from) + " - " + std::to_string(from + 4) + " años");
    b.push_back("81 años a más");
    return b;
}

std::string range(std::uint32_t row1, std::uint32_t col1, std::uint32_t row2, std::uint32_t col2) {
    return cellName(row1, col1) + ":" + cellName(row2, col2);
}

void morbidity(const Morbidity& m, const std::filesystem::path& file) {
    workbook::Workbook book;
    workbook::Sheet& s = book.addSheet("Hoja1");
    const std::vector<std::string> bands = bandCaptions(m.fiveYear);
    const std::uint32_t firstCount = m.byType ? 4 : 3;
    const std::uint32_t total = firstCount + 2 * static_cast<std::uint32_t>(bands.size());
    // The date of the run goes in M2 or U2, whatever the kind.
    const std::uint32_t dateColumn = m.fiveYear ? 21 : 13;

    workbook::Format bold;
    bold.font.bold = true;
    s.setText("A1", "MINISTERIO DE SALUD");
    s.setText("A2", "Oficina General de Estadística e Informática");
    s.format("A1:A2", bold);
    // A label in a narrow column stands right-aligned, running into the empty cell on its left.
    workbook::Format label = bold;
    label.horizontal = workbook::HAlign::Right;
    s.setText(2, dateColumn - 1, "Fecha :");
    s.format(cellName(2, dateColumn - 1), label);
    workbook::Format title = bold;
    title.font.size = 14;
    s.setText("A4", std::string(m.title) + " por Sexo");
    s.format("A4", title);
    s.setRowHeight(4, kTitleRowHeight);
    s.setText("B5", "Periodo :");
    s.setText("B6", "Ámbito :");
    s.setText("B7", "Criterios :");
    s.format("B5:B7", label);
    s.setText("A8", "Diagnóstico");
    s.format("A8", bold);

    // Headings, rows 9 to 11.
    workbook::Format heading = bold;
    heading.horizontal = workbook::HAlign::Center;
    heading.vertical = workbook::VAlign::Center;
    heading.wrapText = true;
    heading.fill = workbook::Color{0xD9D9D9};
    const std::string headings = range(9, 1, 11, total);
    s.format(headings, heading);
    workbook::RangeBorders lines;
    lines.left = lines.right = lines.top = lines.bottom = lines.insideVertical = lines.insideHorizontal =
        workbook::Line{};
    s.setBorders(headings, lines);
    auto tall = [&](std::uint32_t column, const std::string& text) {
        s.setText(9, column, text);
        s.merge(range(9, column, 11, column));
    };
    tall(1, "Código");
    tall(2, "Descripción");
    if (m.byType) tall(3, "Tipo de Diagnóstico");
    s.setText(9, firstCount, "Grupos de edad y sexo");
    s.merge(range(9, firstCount, 9, total - 1));
    std::vector<HeadingCell> bandRow;
    for (std::uint32_t b = 0; b < bands.size(); ++b) {
        const std::uint32_t male = firstCount + 2 * b;
        s.setText(10, male, bands[b]);
        s.merge(range(10, male, 10, male + 1));
        s.setText(11, male, "M");
        s.setText(11, male + 1, "F");
        bandRow.push_back({bands[b], 12});
    }
    tall(total, "Total");
    fitHeadingRow(s, 10, bandRow);
    printLandscape(s, 9, 11);

    s.setColumnWidth("A", 15);
    s.setColumnWidth("B", 60);
    if (m.byType) s.setColumnWidth("C", 15);
    s.setColumnWidth(columnLetters(firstCount) + ":" + columnLetters(total - 1), 6);
    s.setColumnWidth(total, 8);
    book.saveTemplate(file);
}

}  // namespace

const std::vector<std::string>& templateNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const Morbidity& m : kMorbidity) n.push_back(m.name);
        for (const std::string& i : indicatorTemplateNames()) n.push_back(i);
        return n;
    }();
    return names;
}

void writeTemplates(const std::string& folder) {
    for (const Morbidity& m : kMorbidity) morbidity(m, std::filesystem::path(folder) / (std::string(m.name) + ".xltx"));
    writeIndicatorTemplates(folder);
    writeImmunisationTemplates(folder);
}

}  // namespace demo
