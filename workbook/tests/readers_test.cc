// Every feature once against the independent readers: a report filled from
// a template (cells, formats, borders, merge, sort, formulas, widths), a
// large sheet written row by row with two pivot tables, and a plain .xls
// longer than one sheet. openpyxl and LibreOffice read them back; the
// checks are in check_readers.py, which recomputes what to expect from the
// input data.
#include <gtest/gtest.h>

#include "workbook/tests/test_util.h"
#include "workbook/workbook.h"
#include "workbook/xls_writer.h"

namespace workbook {
namespace {

// Builds a template report, a flat data sheet with pivot tables and a long .xls, then has outside
// programs read them back. The template must exist before the report is filled, and both workbooks
// must be finished before conversion to CSV. The report's inputs reach the checker as JSON written
// in the same loop as the cells, while the other two data sets are recomputed from their row
// counts.
constexpr int kReportRows = 40;
constexpr int kDataRows = 2500;
constexpr int kXlsRows = 70000;

std::string jsonString(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Odd rows up to 11 give text that a writer could mistake for a formula, markup, trimmable space
// or an Excel _x0041_ escape. The literal in case 7 is split because \x01 followed by f would be
// read as the single byte 0x1f.
std::string description(int i) {
  switch (i) {
    case 3: return "=1+1 (no es fórmula)";
    case 5: return "<a&b> \"citas\"";
    case 7: return "tab\tcontrol\x01" "fin";
    case 9: return "  espacios  ";
    case 11: return "_x0041_ literal";
    default: return "Diagnóstico " + std::to_string(i);
  }
}

// Writes the report and the data the checker needs to recompute it.
void writeReport(const std::filesystem::path& dir) {
  Workbook wb = Workbook::open(dir / "plantilla.xltx");
  Sheet& h = wb.sheet("Hoja1");
  h.setText("A4", "Morbilidad de Hospitalización según Sub-Categoría por Sexo");
  h.setText("C5", "Periodo: 01/01/2016 al 31/03/2016");
  h.setText("B6", "Establecimiento :");
  h.setText("C6", "0000006208 - HOSPITAL REGIONAL");
  h.setText("C7", "---> Todos los servicios");
  h.setText("M2", "03/07/2016");

  std::string json = "{\"rows\": [";
  const std::uint32_t first = 12;
  for (int i = 0; i < kReportRows; ++i) {
    auto r = static_cast<std::uint32_t>(first + i);
    // Codes repeat every 13 rows, so rows 0, 13, 26 and 39 all get _00 and the second sort key has
    // ties to settle.
    std::string code = "_0" + std::to_string((i * 7) % 13);
    h.setText(r, 1, code);
    h.setText(r, 2, description(i));
    json += std::string(i ? "," : "") + "{\"code\": " + jsonString(code) + ", \"text\": " + jsonString(description(i)) +
            ", \"counts\": [";
    for (int j = 1; j <= 10; ++j) {
      // Remainders below 8 become 0 and the rest are multiplied by 100: i=0 gives 7, hence 0,
      // while i=1, j=1 gives 20, hence 2000.
      int n = (i * j * 13 + 7) % 50 < 8 ? 0 : (i * j * 13 + 7) % 50 * 100;
      h.setNumber(r, static_cast<std::uint32_t>(2 + j), n);
      json += (j > 1 ? "," : "") + std::to_string(n);
    }
    // Written before the sort, so each formula must still add up its own row after it moves.
    h.setFormula(r, 14, "SUM(C" + std::to_string(r) + ":L" + std::to_string(r) + ")");
    h.setDate(r, 15, Date{2016, 1, 1 + i % 28});
    json += "], \"day\": " + std::to_string(1 + i % 28) + "}";
  }
  json += "]}";
  test::writeFile(dir / "report_input.json", json);
  std::string last = std::to_string(first + kReportRows);  // one empty row below, as the reports do
  h.sort("A12:O" + last, {{1, true}, {3, false}});

  Format count;
  count.numberFormat = kCountFormat;
  h.format("C:L", count);
  h.setColumnWidth("A", 15);
  h.setColumnWidth("B", 60);
  h.setColumnWidth("C:L", 6);
  // K lies inside C:L, so its width is set after the range's, which would otherwise replace it.
  h.setColumnWidth("K", 0);

  Format heading;
  heading.fill = Color::fromIndex(33);
  heading.font.color = Color::fromIndex(1);
  heading.font.bold = true;
  heading.horizontal = HAlign::Center;
  h.format("A10:O10", heading);
  Line medium{LineStyle::Medium, {}};
  Line thin{LineStyle::Thin, {}};
  h.setBorders("A10:O10", RangeBorders{medium, medium, medium, medium, thin, Line{LineStyle::Dotted, {}}});
  h.setBorders("A11:O" + last, RangeBorders{medium, medium, medium, medium, thin, std::nullopt});

  h.setText("A3", "TITULO 1");
  h.merge("A3:O3");
  Format title;
  title.font.bold = true;
  title.font.size = 10;
  title.horizontal = HAlign::Center;
  h.format("A3:O3", title);

  wb.sheet("RESUMEN").setNumber("F4", 123.45);

  // A flat export: data written row by row, pivot tables on their own sheet.
  wb.addSheet("Tabla dinámica", 2);
  Sheet& data = wb.addSheet("Datos");
  const char* headings[] = {"COD_EESS", "SEXO", "EDAD", "FECHA", "MONTO", "NOMBRE"};
  for (std::uint32_t c = 0; c < 6; ++c) data.setText(1, c + 1, headings[c]);
  // The heading and 2500 records end at row 2501, so the range to row 3000 includes blank rows.
  // The field is given in lower case although the heading is COD_EESS.
  wb.addPivotTable({"MiTablaDinamica", "Datos", "A1:F3000", "Tabla dinámica", "A3", {}, {}, {{"cod_eess", Aggregate::Count, ""}}});
  wb.addPivotTable({"PorSexo", "Datos", "A1:F3000", "Tabla dinámica", "D3", {"SEXO"}, {"COD_EESS"}, {{"EDAD", Aggregate::Sum, ""}}});
  RowWriter& w = data.rows();
  Format moneyFormat;
  moneyFormat.numberFormat = "#,##0.00";
  StyleId money = wb.style(moneyFormat);
  // Dates stay valid because the day is kept within 28: i=59 gives month 2 and day 1, and i=89
  // gives month 3 and day 28.
  for (int i = 0; i < kDataRows; ++i) {
    w.text("E00" + std::to_string(i % 3))
        .text(i % 2 ? "1" : "2")
        .number((i * 7) % 90)
        .date(Date{2016, 1 + (i % 90) / 31, 1 + (i % 90) % 31 % 28})
        .number(i * 0.25, money)
        .text("Paciente ñ " + std::to_string(i));
    w.endRow();
  }
  data.autoFitColumns();
  wb.setActiveSheet(h);
  wb.save(dir / "reporte.xlsx");
}

void writePlainXls(const std::filesystem::path& dir) {
  XlsWriter x(dir / "CC_EGR201603.xls", {"eess", "edad", "f_ing", "obs", "alta"});
  // One vector serves all the rows, so each pass must assign all five values or a cell would keep
  // the previous row's. Every tenth age is empty, and every thousandth note starts with an equals
  // sign but is given as a string.
  std::vector<Value> row(5);
  for (int i = 0; i < kXlsRows; ++i) {
    row[0] = "E" + std::to_string(1000 + i % 500);
    row[1] = i % 10 == 0 ? Value{} : Value{static_cast<double>(i % 120)};
    row[2] = Date{2015, 1 + i % 12, 1 + i % 28};
    row[3] = i % 1000 == 0 ? std::string("=SUMA(1)") : "obs ñ " + std::to_string(i);
    row[4] = i % 2 == 0;
    x.addRow(row);
  }
  x.finish();
}

TEST(Readers, ReportPivotAndXlsReadBack) {
  test::TempDir dir;
  test::python("make_template.py", {(dir / "plantilla.xltx").string()});
  writeReport(dir.path());
  writePlainXls(dir.path());
  test::convertToCsv({dir / "reporte.xlsx", dir / "CC_EGR201603.xls"}, dir / "csv");
  // The report's row count is not passed, since its rows are listed in the JSON.
  std::string out = test::python(
      "check_readers.py", {dir.path().string(), std::to_string(kDataRows), std::to_string(kXlsRows)});
  EXPECT_NE(out.find("all checks passed"), std::string::npos) << out;
}

}  // namespace
}  // namespace workbook
