// Cells, sorting, names, limits and the rules of the row writer, on the
// layer's own model (the independent readers are in readers_test.cc).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cmath>

#include <gtest/gtest.h>

#include "workbook/error.h"
#include "workbook/package.h"
#include "workbook/tests/test_util.h"
#include "workbook/workbook.h"
#include "workbook/xls_writer.h"

namespace workbook {
namespace {

using test::errorOf;

// Exercises the workbook layer through its own interface: a test builds a Workbook in memory,
// changes a Sheet or its RowWriter, and reads back with value() and formula(). Refusals are
// expected as an Error, and the message is searched only where the wording matters. The save tests
// write into a TempDir and look at the package with readPackage or at the raw file. Order matters
// in several of them: a pivot table is added before the rows it summarises are streamed, and
// streamed rows can no longer be edited.
std::string text(const Sheet& s, const char* cell) {
  Value v = s.value(cell);
  return std::holds_alternative<std::string>(v) ? std::get<std::string>(v) : "<no text>";
}

// What decides between text and formula is the method called, not the first character. setText and
// setValue keep a leading equals sign as part of the text, while setFormula drops it before
// storing.
TEST(Cells, TextBeginningWithEqualsStaysText) {
  Workbook wb;
  Sheet& s = wb.addSheet("Hoja1");
  s.setText("A1", "=HYPERLINK(\"http://x\")");
  s.setValue(2, 1, Value(std::string("=1+1")));
  EXPECT_EQ(text(s, "A1"), "=HYPERLINK(\"http://x\")");
  EXPECT_EQ(text(s, "A2"), "=1+1");
  EXPECT_FALSE(s.formula("A1"));
  s.setFormula("A3", "=SUM(A1:A2)");
  EXPECT_EQ(s.formula("A3"), "SUM(A1:A2)");
}

TEST(Cells, OutsideTheSheetIsRefused) {
  Workbook wb;
  Sheet& s = wb.addSheet("Hoja1");
  // Rows run from 1 to 1048576 and columns from 1 to 16384, so this and the next line are one past
  // each end. XFE is the same column 16385 written in letters.
  EXPECT_THROW(s.setText(1048577, 1, "x"), Error);
  EXPECT_THROW(s.setNumber(1, 16385, 1), Error);
  EXPECT_THROW(s.setNumber("XFE1", 1), Error);
  EXPECT_THROW(s.setNumber(0, 1, 1), Error);
  EXPECT_NE(errorOf([&] { s.setText("A1048577", "x"); }).find("fuera de los límites"), std::string::npos);
  s.setNumber("XFD1048576", 1);  // the last cell is fine
  // A cell has no way to hold NaN as a number, so it is refused when set instead of when the file
  // is written.
  EXPECT_THROW(s.setNumber("A1", std::nan("")), Error);
  // Excel allows 32767 characters in a cell, so this text is one too long. The width below is
  // likewise one above the limit of 255.
  EXPECT_THROW(s.setText("A1", std::string(32768, 'x')), Error);
  EXPECT_THROW(s.setColumnWidth(1, 256), Error);
  // Each corner lies inside the sheet; it is the size that is refused, since 1048575 rows by 16384
  // columns would be over 17 thousand million cells to format.
  EXPECT_THROW(s.format("A2:XFD1048576", Format{}), Error);
}

TEST(Cells, BadUtf8IsRepaired) {
  Workbook wb;
  Sheet& s = wb.addSheet("Hoja1");
  // The literal is split because a hex escape takes as many hex digits as follow, and the letter a
  // is one. The lone byte F1 comes back as EF BF BD, the UTF-8 form of the replacement character
  // U+FFFD.
  s.setText("A1", "Pe\xF1" "a");  // Latin-1 byte, not UTF-8
  EXPECT_EQ(text(s, "A1"), "Pe\xEF\xBF\xBD" "a");
}

TEST(SheetNames, ExcelRulesAreEnforced) {
  Workbook wb;
  wb.addSheet("Hoja1");
  // In order: empty, the seven forbidden characters, an apostrophe at either end, the name Excel
  // reserves, 32 characters, and two names that clash with Hoja1 once case is ignored.
  const char* bad[] = {"", "a:b", "a\\b", "a/b", "a?b", "a*b", "a[b", "a]b", "'abc", "abc'", "History",
                       "1234567890123456789012345678901x", "HOJA1", "hoja1"};
  for (const char* name : bad) EXPECT_THROW(wb.addSheet(name), Error) << name;
  wb.addSheet("1234567890123456789012345678901");  // 31 is the limit
  wb.addSheet("Ñandú ñ");
  // Ignoring case has to reach beyond ASCII: folding only A to Z would leave Ñ and ñ different and
  // let both sheets in.
  EXPECT_THROW(wb.addSheet("ÑANDÚ Ñ"), Error);  // same name in other case
  EXPECT_THROW(wb.sheet("Hoja1").rename("a/b"), Error);
  // Lookup ignores case too. A clash check that counted the sheet being renamed would refuse this
  // call.
  wb.sheet("hoja1").rename("Hoja1");  // its own name, other case
  EXPECT_EQ(wb.sheet(1).name(), "Hoja1");
}

TEST(SheetNames, SafeNamesAreAccepted) {
  Workbook wb;
  wb.addSheet("0 RED HUAMANGA");
  struct Case {
    const char* wanted;
    const char* safe;
  };
  // Each forbidden character becomes one underscore, outer apostrophes are dropped, and an empty
  // or reserved name falls back to Hoja. Two cases give Hoja because safeSheetName only proposes a
  // name and adds no sheet. The number in brackets appears when the name is already taken, and the
  // last case is cut to 31 characters.
  const Case cases[] = {
      {"0 RED HUAMANGA", "0 RED HUAMANGA (2)"},
      {"DISA I/CALLAO: [norte]?", "DISA I_CALLAO_ _norte__"},
      {"'citado'", "citado"},
      {"", "Hoja"},
      {"history", "Hoja"},
      {"0 MICRORED DE SALUD SAN JUAN BAUTISTA DE HUAMANGA", "0 MICRORED DE SALUD SAN JUAN BA"},
  };
  for (const Case& c : cases) {
    std::string name = wb.safeSheetName(c.wanted);
    EXPECT_EQ(name, c.safe) << c.wanted;
    // Whatever is proposed must also pass the check of the naming rules, so the two sets of rules
    // cannot drift apart for these inputs.
    EXPECT_NO_THROW(checkSheetName(name)) << name;
  }
  EXPECT_EQ(wb.safeSheetName(std::string(40, 'x')).size(), 31u);
  wb.addSheet(std::string(31, 'x'));
  // The suffix must fit inside the limit as well: it takes 4 characters, so the text is cut to 27
  // and the total stays at 31. Appending after the cut to 31 would give 35.
  EXPECT_EQ(wb.safeSheetName(std::string(40, 'x')), std::string(27, 'x') + " (2)");
}

TEST(Merge, OverlapsAreRefusedAndTopLeftKept) {
  Workbook wb;
  Sheet& s = wb.addSheet("Hoja1");
  s.setText("A3", "titulo");
  s.setText("B3", "sobra");
  // Only the top left cell of a merged range keeps its content, so the text in B3 is discarded
  // here.
  s.merge("A3:G3");
  EXPECT_EQ(text(s, "A3"), "titulo");
  EXPECT_TRUE(std::holds_alternative<std::monostate>(s.value("B3")));
  EXPECT_THROW(s.merge("G3:H4"), Error);
  EXPECT_THROW(s.merge("A1:A5"), Error);
  // Sharing a border is not an overlap. This range also crosses both ranges refused above, at G4
  // and at A4, so it would fail if a refused merge had been recorded.
  s.merge("A4:G4");
}

// A workbook with one sheet for the sort tests. The pointer s is initialised from wb, so wb has to
// be declared first.
struct SortFixture {
  Workbook wb;
  Sheet* s = &wb.addSheet("Hoja1");
  // Reads a column from one row to another, both included, as strings. Numbers get a # in front so
  // that the number 2 and the text "2" differ; the cast drops any fraction, and a blank cell gives
  // an empty string.
  std::vector<std::string> column(std::uint32_t col, std::uint32_t from, std::uint32_t to) const {
    std::vector<std::string> out;
    for (std::uint32_t r = from; r <= to; ++r) {
      Value v = s->value(r, col);
      if (auto* t = std::get_if<std::string>(&v)) out.push_back(*t);
      else if (auto* d = std::get_if<double>(&v)) out.push_back("#" + std::to_string(static_cast<int>(*d)));
      else if (auto* b = std::get_if<bool>(&v)) out.push_back(*b ? "TRUE" : "FALSE");
      else out.push_back("");
    }
    return out;
  }
};

TEST(Sort, OrdersAsExcel) {
  SortFixture f;
  // Mixed kinds, letter case, Spanish letters, a blank, ties.
  const Value values[] = {std::string("beta"), 10.0, std::string("Alfa"), Value{}, true, std::string("ñandú"),
                          2.0, std::string("alfa"), std::string("nube"), std::string("_0102"), std::string("_01")};
  std::uint32_t r = 12;
  for (const Value& v : values) {
    f.s->setValue(r, 1, v);
    f.s->setNumber(r, 2, r);  // remembers where the row came from
    ++r;
  }
  // The eleven values fill rows 12 to 22, so row 23 of the range is wholly empty and must also end
  // up among the blanks.
  f.s->sort("A12:B23", {{1, true}});
  EXPECT_EQ(f.column(1, 12, 23), (std::vector<std::string>{"#2", "#10", "_01", "_0102", "Alfa", "alfa", "beta",
                                                           "nube", "ñandú", "TRUE", "", ""}));
  EXPECT_EQ(f.column(2, 12, 23)[4], "#14");  // ties keep their order: "Alfa" came before "alfa"
  EXPECT_EQ(f.column(2, 12, 23)[5], "#19");
  // Descending is not the ascending result reversed: blanks still go last, and the tie between
  // Alfa and alfa keeps the order it had before this call.
  f.s->sort("A12:B23", {{1, false}});
  EXPECT_EQ(f.column(1, 12, 23), (std::vector<std::string>{"TRUE", "ñandú", "nube", "beta", "Alfa", "alfa", "_0102",
                                                           "_01", "#10", "#2", "", ""}));
}

TEST(Sort, SecondKeyHeaderAndRowsOutsideStay) {
  SortFixture f;
  f.s->setText("A1", "codigo");
  f.s->setText("B1", "n");
  const std::pair<const char*, double> rows[] = {{"b", 1}, {"a", 1}, {"b", 3}, {"a", 2}};
  std::uint32_t r = 2;
  for (auto [code, n] : rows) {
    f.s->setText(r, 1, code);
    f.s->setNumber(r, 2, n);
    f.s->setText(r, 3, "fuera");  // column C is outside the range
    ++r;
  }
  f.s->setNumber(3, 3, 99);
  // Each key is a column and whether it ascends. Rows with equal codes are then ordered by the
  // second column downwards, giving a 2, a 1, b 3, b 1, while the heading in row 1 takes no part.
  f.s->sort("A1:B5", {{1, true}, {2, false}}, /*hasHeader=*/true);
  EXPECT_EQ(f.column(1, 1, 5), (std::vector<std::string>{"codigo", "a", "a", "b", "b"}));
  EXPECT_EQ(f.column(2, 2, 5), (std::vector<std::string>{"#2", "#1", "#3", "#1"}));
  EXPECT_EQ(f.column(3, 2, 5), (std::vector<std::string>{"fuera", "#99", "fuera", "fuera"}));
}

TEST(Sort, FormulasFollowTheirRowAndBadRangesAreRefused) {
  SortFixture f;
  f.s->setText("A1", "b");
  f.s->setNumber("B1", 2);
  f.s->setFormula("C1", "B1*10");
  f.s->setText("A2", "a");
  f.s->setNumber("B2", 1);
  f.s->setFormula("C2", "B2*10+$B$1");
  f.s->sort("A1:C2", {{1, true}});
  // Row 2 moved up one, so its relative reference B2 became B1, while $B$1 stays as written even
  // though the value it pointed to is now in B2.
  EXPECT_EQ(f.s->formula("C1"), "B1*10+$B$1");
  EXPECT_EQ(f.s->formula("C2"), "B2*10");
  // Column 4 lies outside A to C, so it cannot be a key.
  EXPECT_THROW(f.s->sort("A1:C2", {{4, true}}), Error);
  f.s->merge("A5:B5");
  // Any merged range inside the sorted area makes the sort fail, since moving rows separately
  // would tear it apart.
  EXPECT_THROW(f.s->sort("A1:C9", {{1, true}}), Error);
}

TEST(RowWriter, CellsAboveStayEditableAndBelowDoNot) {
  Workbook wb;
  Sheet& s = wb.addSheet("Datos");
  s.setText("A1", "COD");
  RowWriter& w = s.rows();
  // Without an argument the writer starts under the last row in use, here row 2 below the heading.
  EXPECT_EQ(w.row(), 2u);
  w.text("x").number(1).endRow();
  s.setText("B1", "N");  // the heading row is still in memory
  EXPECT_THROW(s.setText("A2", "no"), Error);
  // Row 9 has not been written yet, but everything from the writer's first row down belongs to it.
  EXPECT_THROW(s.setText("A9", "no"), Error);
  EXPECT_THROW(s.sort("A1:B3", {{1, true}}), Error);
  // The writer has already begun at row 2, so asking for another start is refused; asking without
  // a row returns the same writer.
  EXPECT_THROW(s.rows(5), Error);
  EXPECT_EQ(&s.rows(), &w);

  Sheet& t = wb.addSheet("Otra");
  t.setText("A10", "x");
  EXPECT_THROW(t.rows(5), Error);  // cells in memory below the first streamed row
}

TEST(RowWriter, RowAndColumnLimits) {
  Workbook wb;
  Sheet& s = wb.addSheet("Datos");
  RowWriter& w = s.rows(1048576);
  // Skipping 16383 columns puts the text in the last cell of the sheet. The row can be ended, but
  // the next cell would fall in row 1048577.
  w.blank(16383).text("ultima").endRow();
  EXPECT_THROW(w.text("fuera"), Error);
  Sheet& t = wb.addSheet("Ancha");
  RowWriter& v = t.rows();
  // Filling all 16384 columns with blanks is allowed; the error comes with the cell after them.
  v.blank(16384);
  EXPECT_THROW(v.number(1), Error);
}

TEST(PivotTable, BadLayoutsAreRefused) {
  Workbook wb;
  Sheet& d = wb.addSheet("Datos");
  wb.addSheet("Tabla");
  d.setText("A1", "COD");
  d.setText("B1", "N");
  d.setText("C1", "X");
  d.setText("D1", "cod");
  d.setText("A2", "x");
  // The row field is written cod and the heading is COD, so headings are matched without regard to
  // case. That is also why A1:D9 counts as having a repeated heading. Each case below starts from
  // a copy of this layout, which is accepted as it stands further down.
  PivotLayout ok{"P", "Datos", "A1:B9", "Tabla", "A3", {"cod"}, {}, {{"N", Aggregate::Sum, ""}}};
  struct Case {
    const char* why;
    std::function<void(PivotLayout&)> change;
  };
  const Case cases[] = {
      {"missing field", [](PivotLayout& p) { p.rowFields = {"NADA"}; }},
      {"empty heading", [](PivotLayout& p) { p.sourceRange = "B1:E9"; }},
      {"repeated heading", [](PivotLayout& p) { p.sourceRange = "A1:D9"; }},
      {"no data rows", [](PivotLayout& p) { p.sourceRange = "A1:B1"; }},
      {"same sheet", [](PivotLayout& p) { p.targetSheet = "Datos"; }},
      {"no such sheet", [](PivotLayout& p) { p.sourceSheet = "Nada"; }},
      {"no data field", [](PivotLayout& p) { p.dataFields.clear(); }},
      {"two column fields", [](PivotLayout& p) { p.columnFields = {"COD", "N"}; }},
      {"row and column", [](PivotLayout& p) { p.columnFields = {"COD"}; }},
  };
  for (const Case& c : cases) {
    PivotLayout p = ok;
    c.change(p);
    EXPECT_THROW(wb.addPivotTable(p), Error) << c.why;
  }
  PivotLayout huge = ok;
  huge.sourceRange = "A1:Z1048576";
  // Most headings of this range are empty as well, yet the message is about size, so the size must
  // be judged first.
  EXPECT_NE(errorOf([&] { wb.addPivotTable(huge); }).find("demasiado grande"), std::string::npos);
  // The name P is still free here, which shows that the refused attempts recorded nothing.
  wb.addPivotTable(ok);
  EXPECT_THROW(wb.addPivotTable(ok), Error) << "same name twice";

  // Rows already written by the row writer cannot reach the cache.
  Sheet& big = wb.addSheet("Grande");
  big.setText("A1", "COD");
  big.rows().text("x").endRow();
  PivotLayout late{"Q", "Grande", "A1:A9", "Tabla", "H3", {}, {}, {{"COD", Aggregate::Count, ""}}};
  EXPECT_THROW(wb.addPivotTable(late), Error);
}

TEST(Save, NeedsASheetAndAFolder) {
  test::TempDir dir;
  Workbook empty;
  EXPECT_THROW(empty.save(dir / "vacio.xlsx"), Error);
  Workbook wb;
  wb.addSheet("Hoja1").setText("A1", "x");
  std::string why = errorOf([&] { wb.save(dir / "no" / "existe.xlsx"); });
  EXPECT_NE(why.find("No se pudo guardar el archivo"), std::string::npos) << why;
  EXPECT_NE(why.find("existe.xlsx"), std::string::npos) << why;
  // A failed save must not create the missing folder on the way.
  EXPECT_FALSE(std::filesystem::exists(dir / "no"));
}

TEST(Save, SavingTwiceGivesTheSameParts) {
  test::TempDir dir;
  Workbook wb;
  Sheet& d = wb.addSheet("Datos");
  wb.addSheet("Tabla");
  d.setText("A1", "COD");
  wb.addPivotTable({"P", "Datos", "A1:A5", "Tabla", "A3", {"COD"}, {}, {{"COD", Aggregate::Count, ""}}});
  RowWriter& w = d.rows();
  w.text("a").endRow();
  w.text("b").endRow();
  wb.save(dir / "uno.xlsx");
  wb.save(dir / "dos.xlsx");
  auto a = readPackage(dir / "uno.xlsx");
  auto b = readPackage(dir / "dos.xlsx");
  ASSERT_EQ(a.size(), b.size());
  // A part missing from b would be read as an empty string, and the equal sizes rule out extra
  // parts. Parts are compared, not the bytes of the two archives.
  for (auto& [name, data] : a) EXPECT_EQ(data, b[name]) << name;
  // The range A1:A5 has four rows under the heading; the two never written still count as records.
  EXPECT_NE(a["xl/pivotCache/pivotCacheRecords1.xml"].find("count=\"4\""), std::string::npos);
}

TEST(RowWriter, InlineTextStaysOutOfTheSharedStrings) {
  test::TempDir dir;
  Workbook wb;
  Sheet& d = wb.addSheet("Datos");
  wb.addSheet("Tabla");
  d.setText("A1", "NOMBRE");
  d.setText("B1", "COD");
  wb.addPivotTable({"P", "Datos", "A1:B3", "Tabla", "A3", {}, {}, {{"NOMBRE", Aggregate::Count, ""}}});
  RowWriter& w = d.rows();
  w.inlineText("ROSA ÑAHUI & <HIJA>").text("A09").endRow();
  // Without xml:space an XML reader may drop the outer blanks, so the writer has to add that
  // attribute here.
  w.inlineText(" con blancos ").text("A09").endRow();
  wb.save(dir / "i.xlsx");
  auto parts = readPackage(dir / "i.xlsx");
  const std::string& sheet = parts["xl/worksheets/sheet1.xml"];
  EXPECT_NE(sheet.find("<c r=\"A2\" t=\"inlineStr\"><is><t>ROSA ÑAHUI &amp; &lt;HIJA&gt;</t></is></c>"),
            std::string::npos) << sheet;
  EXPECT_NE(sheet.find("<is><t xml:space=\"preserve\"> con blancos </t></is>"), std::string::npos);
  const std::string& strings = parts["xl/sharedStrings.xml"];
  EXPECT_EQ(strings.find("ROSA"), std::string::npos);
  EXPECT_NE(strings.find("A09"), std::string::npos);
  // The pivot cache still gets the text of each row.
  EXPECT_NE(parts["xl/pivotCache/pivotCacheRecords1.xml"].find("<s v=\"ROSA ÑAHUI &amp; &lt;HIJA&gt;\"/>"),
            std::string::npos);
}

TEST(PivotTable, ACacheWithoutRecordsKeepsItsFieldsAndItsCount) {
  test::TempDir dir;
  Workbook wb;
  Sheet& d = wb.addSheet("Datos");
  Sheet& t = wb.addSheet("Tabla");
  d.setText("A1", "COD");
  d.setText("B1", "N");
  d.setText("C1", "X");
  // Far beyond what a cache with its records may take.
  PivotLayout layout{"P", "Datos", "A1:Z1048576", "Tabla", "A3", {}, {}, {{"N", Aggregate::Sum, ""}}};
  // Every column of the source needs a heading, so D1 to Z1 are filled as well.
  for (char c = 'D'; c <= 'Z'; ++c) d.setText(std::string(1, c) + "1", std::string("F") + c);
  // This same range is refused as too large when records are kept; without them only the field
  // definitions are stored.
  layout.keepRecords = false;
  wb.addPivotTable(layout);
  RowWriter& w = d.rows();
  w.text("a").number(1).endRow();
  w.text("b").number(2.5).endRow();
  wb.save(dir / "p.xlsx");
  auto parts = readPackage(dir / "p.xlsx");
  const std::string& records = parts["xl/pivotCache/pivotCacheRecords1.xml"];
  EXPECT_NE(records.find("count=\"0\""), std::string::npos) << records;
  EXPECT_EQ(records.find("<r>"), std::string::npos) << records;
  const std::string& definition = parts["xl/pivotCache/pivotCacheDefinition1.xml"];
  EXPECT_NE(definition.find("recordCount=\"0\""), std::string::npos);
  EXPECT_NE(definition.find("refreshOnLoad=\"1\""), std::string::npos);
  EXPECT_NE(definition.find("<cacheField name=\"N\""), std::string::npos);
  // The streamed rows are still summarised as they pass, although none of them is kept as a
  // record.
  EXPECT_NE(definition.find("maxValue=\"2.5\""), std::string::npos);
  // A field the table does not show is left to the refresh.
  EXPECT_NE(definition.find("<cacheField name=\"COD\" numFmtId=\"0\"><sharedItems/></cacheField>"),
            std::string::npos);
  // The total 1 + 2.5 sits under its heading in A3. The rows came after addPivotTable, so it could
  // only be worked out later.
  EXPECT_EQ(std::get<double>(t.value("A4")), 3.5);
}

// A write that fails half-way (here: the file size limit, as a full disk
// would) must leave the earlier file untouched and no temporary behind.
TEST(Save, FailedWriteKeepsTheOldFile) {
  test::TempDir dir;
  for (const char* name : {"reporte.xlsx", "copia.xls"}) {
    std::filesystem::path target = dir / name;
    test::writeFile(target, "contenido anterior");
    // The limit and the ignored signal apply to a whole process, and a lowered hard limit cannot
    // normally be raised again, so a child takes them.
    pid_t pid = fork();
    if (pid == 0) {
      // By default this signal kills the process at the limit. Ignored, the write fails with an
      // error instead, which is the path under test.
      std::signal(SIGXFSZ, SIG_IGN);
      rlimit lim{64 * 1024, 64 * 1024};
      setrlimit(RLIMIT_FSIZE, &lim);
      try {
        if (std::string(name).ends_with(".xlsx")) {
          Workbook wb;
          Sheet& s = wb.addSheet("Hoja1");
          // The factor gives long, varied digits, so 20000 rows outgrow 64 KiB even when
          // compressed.
          for (std::uint32_t r = 1; r <= 20000; ++r) s.setNumber(r, 1, r * 1.000123457);
          wb.save(target);
        } else {
          XlsWriter x(target, {"n"});
          for (int r = 0; r < 20000; ++r) {
            Value v = r * 1.000123457;
            x.addRow({&v, 1});
          }
          x.finish();
        }
      } catch (const Error& e) {
        // Status 0 means the expected message, 2 another Error and 1 no error. Unwinding has
        // already destroyed the writer when this runs, so its clean-up is done; _exit then ends
        // the child before it can return into the test runner.
        _exit(std::string(e.what()).find("No se pudo") != std::string::npos ? 0 : 2);
      }
      _exit(1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << name << " status " << status;
    EXPECT_EQ(test::readFile(target), "contenido anterior") << name;
    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path())) {
      (void)e;
      ++files;
    }
    // The first round leaves one file. The second finds that file beside its own target, hence
    // two.
    EXPECT_EQ(files, name == std::string("reporte.xlsx") ? 1 : 2) << "temporary file left behind";
  }
}

}  // namespace
}  // namespace workbook
