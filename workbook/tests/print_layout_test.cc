// How a sheet prints: landscape, scaled to pages wide, its heading rows on every page;
// written as Excel writes it, kept through a template, read by openpyxl and honoured by
// LibreOffice's printing (pages of a PDF).
#include <gtest/gtest.h>

#include <string>

#include "workbook/error.h"
#include "workbook/tests/test_util.h"
#include "workbook/workbook.h"

namespace workbook {
namespace {

// A sheet much wider than a page: 40 columns of 12 characters, 60 rows.
void fillWide(Sheet& s) {
  for (std::uint32_t c = 1; c <= 40; ++c) s.setText(1, c, "Encabezado " + std::to_string(c));
  for (std::uint32_t r = 2; r <= 60; ++r)
    for (std::uint32_t c = 1; c <= 40; ++c) s.setNumber(r, c, r * 100.0 + c);
  s.setColumnWidth("A:AN", 12);
}

TEST(PrintLayout, IsWrittenKeptThroughATemplateAndHonoured) {
  test::TempDir dir;
  {
    Workbook book;
    Sheet& s = book.addSheet("Hoja d'uno");
    fillWide(s);
    s.setPrintLayout({true, 1, 1, 1});
    book.saveTemplate(dir / "plantilla.xltx");
  }
  // A report made from the template, with a sheet put before it: the repeated rows
  // follow their sheet.
  {
    Workbook book = Workbook::open(dir / "plantilla.xltx");
    book.addSheet("Antes", 1).setText("A1", "x");
    book.save(dir / "reporte.xlsx");
  }
  {
    Workbook plain;
    fillWide(plain.addSheet("Hoja1"));
    plain.save(dir / "sin_ajuste.xlsx");
  }
  const auto read = test::printLayouts({dir / "reporte.xlsx"});
  const auto& sheets = read.at((dir / "reporte.xlsx").string());
  const test::PrintedSheet& wide = sheets.at("Hoja d'uno");
  EXPECT_EQ(wide.orientation, "landscape");
  EXPECT_TRUE(wide.fitToPage);
  EXPECT_EQ(wide.pagesWide, 1);
  EXPECT_EQ(wide.pagesTall, 0);
  EXPECT_EQ(wide.titles, "$1:$1");
  const test::PrintedSheet& before = sheets.at("Antes");
  EXPECT_FALSE(before.fitToPage);
  EXPECT_EQ(before.titles, "");

  // LibreOffice prints the wide sheet on one page across; without the layout it takes
  // several.
  EXPECT_EQ(test::printedPages(dir / "plantilla.xltx", dir / "pdf"), 1);
  EXPECT_GT(test::printedPages(dir / "sin_ajuste.xlsx", dir / "pdf"), 3);
}

TEST(PrintLayout, RefusesRowsOutOfOrder) {
  Workbook book;
  Sheet& s = book.addSheet("Hoja1");
  EXPECT_THROW(s.setPrintLayout({true, 1, 5, 3}), Error);
  EXPECT_THROW(s.setPrintLayout({true, 1, 0, 3}), Error);
  s.setPrintLayout({true, 0, 0, 0});
}

}  // namespace
}  // namespace workbook
