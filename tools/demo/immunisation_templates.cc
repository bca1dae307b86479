/*
 * Builds four workbook templates for the immunisation form and saves them in one folder. A single
 * routine lays out a sheet from a title, a list of age sections and a number of count columns, and
 * the writer at the end chooses these for each period. Count column n stands in sheet column n + 4
 * throughout, because A to D hold the code and the place. Each workbook is filled and saved within
 * its own block before the next one is begun.
 */
#include "tools/demo/immunisation_templates.h"

#include <filesystem>

#include "tools/demo/template_print.h"
#include "workbook/cellref.h"
#include "workbook/workbook.h"

namespace demo {
namespace {

using workbook::columnLetters;

// Both ends are inclusive. A list must be in ascending order, because the loop that places the
// titles stops at the first section that starts past the sheet's last count column.
struct Section {
    std::uint32_t first, last;   // count columns, from 1
    const char* title;
};

const std::vector<Section> kUpTo2013 = {
    {1, 6, "Primeros días y meses"}, {7, 30, "2 a 11 meses"}, {31, 57, "1 año"},
    {58, 82, "2 años"},              {83, 107, "3 años"},     {108, 135, "4 años"},
};
const std::vector<Section> kFrom2014 = {
    {1, 5, "Primeros días y meses"},
    {6, 29, "2 a 11 meses"},
    {30, 56, "1 año"},
    {57, 77, "2 años"},
    {78, 98, "3 años"},
    {99, 121, "4 años"},
    {122, 124, "DPT adicional 2 a 4 años"},
    {125, 163, "dT desde 10 años: mujeres sin y con gestación, varones"},
    {164, 172, "Influenza desde 5 años"},
    {173, 182, "Antiamarílica desde 5 años"},
    {183, 200, "Hepatitis B desde 5 años"},
    {201, 204, "SPR / SR desde 5 años"},
};

workbook::Format bold() {
    workbook::Format f;
    f.font.bold = true;
    return f;
}

void sheet(workbook::Workbook& book, const char* name, const char* title, const std::vector<Section>& sections,
           std::uint32_t columns) {
    workbook::Sheet& s = book.addSheet(name);
    s.setText("A1", "MINISTERIO DE SALUD");
    s.setText("A2", "Oficina General de Estadística e Informática");
    s.format("A1:A2", bold());
    workbook::Format big = bold();
    big.font.size = 14;
    s.setText("A4", title);
    s.format("A4", big);
    s.setRowHeight(4, kTitleRowHeight);
    // The header cells repeat over the three printed pages of the form.
    for (const char* label : {"A", "AM", "DE"}) {
        s.setText(std::string(label) + "6", "Periodo :");
        s.setText(std::string(label) + "7", "Ámbito :");
        s.format(std::string(label) + "6:" + label + "7", bold());
    }
    s.setText("A8", "Criterios :");
    s.format("A8", bold());

    workbook::Format heading = bold();
    heading.horizontal = workbook::HAlign::Center;
    heading.vertical = workbook::VAlign::Center;
    heading.wrapText = true;
    heading.fill = workbook::Color{0xD9D9D9};
    s.setText("A14", "Código");
    s.setText("B14", "Ámbito / Establecimiento");
    s.merge("A14:A16");
    s.merge("B14:D16");
    // With 122 columns the section 122 to 124 is cut down to column 122, and the one starting at
    // 125 ends the loop.
    for (const Section& sec : sections) {
        if (sec.first > columns) break;
        const std::uint32_t last = std::min(sec.last, columns);
        // The shift of 4 puts count column 1 in E and count column 204 in GZ, the 208th column.
        const std::string from = columnLetters(sec.first + 4), to = columnLetters(last + 4);
        s.setText(from + "14", sec.title);
        // Titles span rows 14 and 15 only, since row 16 holds the column numbers. A section of one
        // column is not merged, and its title stays in row 14.
        if (last > sec.first) s.merge(from + "14:" + to + "15");
    }
    for (std::uint32_t c = 1; c <= columns; ++c) s.setValue(16, c + 4, static_cast<double>(c));
    // The block starts at A, so the code and place headings share the look of the counts: A14:EI16
    // for 135 columns.
    const std::string block = "A14:" + columnLetters(columns + 4) + "16";
    s.format(block, heading);
    workbook::RangeBorders lines;
    lines.left = lines.right = lines.top = lines.bottom = lines.insideVertical = lines.insideHorizontal =
        workbook::Line{};
    s.setBorders(block, lines);
    s.setRowHeight(14, 30);
    s.setColumnWidth("A:D", 15);
    s.setColumnWidth("E:" + columnLetters(columns + 4), 6);
    // Up to 208 columns do not fit one page even at the smallest scale (10%): the form
    // goes over three pages across, as its three sets of header cells do.
    printLandscape(s, 14, 16, 3);
}

}  // namespace

// The order matters: the writer takes the names by position, 0 and 1 for the two earlier periods,
// then 2 and 3 in the order of its scopes.
const std::vector<std::string>& immunisationTemplateNames() {
    static const std::vector<std::string> names = {
        "201_Reporte_Inmunizaciones_FtoB12013",
        "201_Reporte_Inmunizaciones_FtoB12014",
        "201_Reporte_Inmunizaciones_FtoB1B2(Administrativo)_2015",
        "201_Reporte_Inmunizaciones_FtoB1B2(Ubigeo)_2015",
    };
    return names;
}

void writeImmunisationTemplates(const std::string& folder) {
    const std::filesystem::path dir(folder);
    const char* tree = "Form B - Niño, MER y otros";
    const char* flat = "Form B - Niño";
    const char* title = "FORMATO B: VACUNACIÓN DEL NIÑO, MUJER EN EDAD REPRODUCTIVA Y OTROS";
    {
        // Periods up to 2013: both editions' sheets.
        workbook::Workbook book;
        sheet(book, tree, title, kUpTo2013, 135);
        sheet(book, flat, "FORMATO B: VACUNACIÓN DEL NIÑO", kUpTo2013, 135);
        book.saveTemplate(dir / (immunisationTemplateNames()[0] + ".xltx"));
    }
    {
        workbook::Workbook book;
        sheet(book, flat, "FORMATO B: VACUNACIÓN DEL NIÑO", kFrom2014, 122);
        book.saveTemplate(dir / (immunisationTemplateNames()[1] + ".xltx"));
    }
    const char* scopes[] = {"ÁMBITO ADMINISTRATIVO", "ÁMBITO GEOGRÁFICO"};
    for (int i = 0; i < 2; ++i) {
        workbook::Workbook book;
        // The joined title is a temporary string that lives until this call returns.
        sheet(book, tree, (std::string(title) + " - " + scopes[i]).c_str(), kFrom2014, 204);
        book.saveTemplate(dir / (immunisationTemplateNames()[2 + i] + ".xltx"));
    }
}

}  // namespace demo
