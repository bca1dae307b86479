// Opening templates: damaged or wrong files give a Spanish error naming the
// file; a good template stays unchanged and becomes a plain workbook.
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "workbook/atomic_file.h"
#include "workbook/error.h"
#include "workbook/package.h"
#include "workbook/tests/test_util.h"
#include "workbook/workbook.h"
#include "workbook/xls_writer.h"

namespace workbook {
namespace {

// Checks how Workbook::open treats templates, good and bad, and what save and saveTemplate then
// write. A Python script makes one template for the whole suite; tests read its parts into a map
// with readPackage, alter a few and pack them again with writeZip, so that a broken file differs
// from a good one in a known place. Results are checked through the cells and through the parts of
// the saved package. The common template is only read, and one test compares its bytes before and
// after.
class TemplateTest : public ::testing::Test {
 protected:
  // Runs once before the first test, so Python starts only once. The folder is held by a static
  // pointer because it must outlive the single tests, and it is deleted after the last one.
  static void SetUpTestSuite() {
    dir_ = new test::TempDir;
    test::python("make_template.py", {(*dir_ / "plantilla.xltx").string()});
  }
  static void TearDownTestSuite() { delete dir_; }
  static std::filesystem::path templ() { return *dir_ / "plantilla.xltx"; }
  static test::TempDir* dir_;
};
test::TempDir* TemplateTest::dir_ = nullptr;

// Packs a map of part names and contents as a ZIP file. The archive must be closed before the
// commit, because a ZIP's directory is written at its end and the file would otherwise be put in
// place incomplete.
void writeZip(const std::filesystem::path& file, const std::map<std::string, std::string>& parts) {
  AtomicFile out(file);
  ZipWriter z(out.fd(), 6);
  for (auto& [name, data] : parts) z.add(name, data);
  z.close(file.string());
  out.commit();
}

TEST_F(TemplateTest, DamagedOrWrongFilesAreNamed) {
  test::TempDir dir;
  auto good = readPackage(templ());
  std::string bytes = test::readFile(templ());
  // Each case makes its file at the given path; the error must contain both the message and the
  // file's name. For a broken sheet the message looked for is the sheet's name.
  struct Case {
    std::string file;
    std::function<void(const std::filesystem::path&)> make;
    std::string message;
  };
  // The first case creates nothing. The file cut in half loses the directory at the end of the
  // ZIP, while the one holding only hola.txt is a sound ZIP without a workbook in it.
  const Case cases[] = {
      {"falta.xltx", [](const std::filesystem::path&) {}, "No existe el archivo"},
      {"texto.xltx", [](const std::filesystem::path& p) { test::writeFile(p, "no soy un libro"); }, "dañado"},
      {"cortado.xltx", [&](const std::filesystem::path& p) { test::writeFile(p, bytes.substr(0, bytes.size() / 2)); },
       "dañado"},
      {"vacio.xltx", [](const std::filesystem::path& p) { writeZip(p, {{"hola.txt", "x"}}); }, "dañado"},
      {"antiguo.xlt",
       [](const std::filesystem::path& p) {
         // Written by the layer's own xls writer, so this is a real file of the old format and not
         // just an old extension.
         writeXls(p, {"a"}, {});
       },
       "formato antiguo"},
      {"macros.xltm",
       [&](const std::filesystem::path& p) {
         auto parts = good;
         std::string& types = parts["[Content_Types].xml"];
         auto at = types.find("spreadsheetml.template.main+xml");
         // 31 is the length of the text searched for, so just that piece of the content type is
         // swapped.
         types.replace(at, 31, "ms-excel.template.macroEnabled.main+xml");
         writeZip(p, parts);
       },
       "macros"},
      {"hoja_rota.xltx",
       [&](const std::filesystem::path& p) {
         auto parts = good;
         // Wrong twice over: the rows go from 5 back to 2, and the elements are never closed.
         parts["xl/worksheets/sheet1.xml"] = "<worksheet><sheetData><row r=\"5\"/><row r=\"2\"/>";
         writeZip(p, parts);
       },
       "Hoja1"},
      {"celda_rota.xltx",
       [&](const std::filesystem::path& p) {
         auto parts = good;
         // This XML is well formed; only the cell reference is wrong, since columns end at XFD.
         parts["xl/worksheets/sheet2.xml"] =
             "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
             "<row r=\"1\"><c r=\"ZZZZ1\"><v>1</v></c></row></sheetData></worksheet>";
         writeZip(p, parts);
       },
       "RESUMEN"},
      {"sin_hojas.xltx",
       [&](const std::filesystem::path& p) {
         auto parts = good;
         // The workbook part still lists this sheet, so it now points at a part that is not there.
         parts.erase("xl/worksheets/sheet1.xml");
         writeZip(p, parts);
       },
       "dañado"},
  };
  for (const Case& c : cases) {
    std::filesystem::path file = dir / c.file;
    c.make(file);
    // A plain try block is used instead of EXPECT_THROW because the text of the error has to be
    // examined, too.
    try {
      Workbook::open(file);
      ADD_FAILURE() << c.file << " opened";
    } catch (const Error& e) {
      std::string what = e.what();
      EXPECT_NE(what.find(c.message), std::string::npos) << c.file << ": " << what;
      EXPECT_NE(what.find(c.file), std::string::npos) << c.file << ": " << what;
    }
  }
}

TEST_F(TemplateTest, TemplateStaysAndCopyIsAWorkbook) {
  test::TempDir dir;
  // The bytes are taken before opening, so the comparison after the save covers the opening, the
  // edit and the save.
  std::string before = test::readFile(templ());
  Workbook wb = Workbook::open(templ());
  EXPECT_EQ(wb.sheetCount(), 2);
  EXPECT_EQ(std::get<std::string>(wb.sheet("hoja1").value("B6")), "Ámbito :");
  EXPECT_EQ(wb.sheet("Hoja1").formula("E9"), "SUM(C12:C100)");
  wb.sheet("RESUMEN").setNumber("F4", 12);
  wb.save(dir / "reporte.xlsx");
  EXPECT_EQ(test::readFile(templ()), before);
  auto parts = readPackage(dir / "reporte.xlsx");
  const std::string& types = parts["[Content_Types].xml"];
  // The content type is what tells a workbook from a template, so it has to change along with the
  // extension.
  EXPECT_NE(types.find("spreadsheetml.sheet.main+xml"), std::string::npos);
  EXPECT_EQ(types.find("template.main"), std::string::npos);
  EXPECT_TRUE(parts.count("xl/theme/theme1.xml"));  // parts we do not touch are kept
  EXPECT_TRUE(parts.count("docProps/core.xml"));
}

// A template the layer writes itself is a template package, and opening it again
// gives a workbook with the same cells.
TEST_F(TemplateTest, SavedTemplateOpensAsANewWorkbook) {
  test::TempDir dir;
  Workbook made;
  Sheet& h = made.addSheet("Hoja1");
  h.setText("B6", "Ámbito :");
  h.setColumnWidth("A", 0);
  made.saveTemplate(dir / "hecha.xltx");
  auto parts = readPackage(dir / "hecha.xltx");
  // The same cells are saved under the template type here and under the workbook type after
  // reopening, so the type follows the method called to save.
  EXPECT_NE(parts["[Content_Types].xml"].find("spreadsheetml.template.main+xml"), std::string::npos);

  Workbook wb = Workbook::open(dir / "hecha.xltx");
  EXPECT_EQ(std::get<std::string>(wb.sheet("Hoja1").value("B6")), "Ámbito :");
  wb.save(dir / "reporte.xlsx");
  EXPECT_NE(readPackage(dir / "reporte.xlsx")["[Content_Types].xml"].find("spreadsheetml.sheet.main+xml"),
            std::string::npos);
}

// A template as Excel writes it: shared strings with rich text, shared
// formulas and a calculation chain.
TEST_F(TemplateTest, ExcelStylePartsArePreserved) {
  test::TempDir dir;
  auto parts = readPackage(templ());
  // Entry 0 is rich text in two runs and entry 1 is plain. Cells refer to entries by position, so
  // A1 and B1 below hold the indexes 0 and 1.
  parts["xl/sharedStrings.xml"] =
      "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"2\" uniqueCount=\"2\">"
      "<si><r><rPr><b/></rPr><t>Rico</t></r><r><t xml:space=\"preserve\"> texto</t></r></si>"
      "<si><t>plano</t></si></sst>";
  parts["xl/calcChain.xml"] =
      "<calcChain xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><c r=\"C1\" i=\"1\"/></calcChain>";
  // Only C1 carries the text of the shared formula; C2 and C3 name its group, and their formulas
  // must be derived from their distance to C1.
  parts["xl/worksheets/sheet2.xml"] =
      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
      "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
      "<c r=\"C1\"><f t=\"shared\" ref=\"C1:C3\" si=\"0\">A1&amp;B1</f><v>x</v></c></row>"
      "<row r=\"2\"><c r=\"C2\"><f t=\"shared\" si=\"0\"/><v>y</v></c></row>"
      "<row r=\"3\"><c r=\"C3\"><f t=\"shared\" si=\"0\"/><v>z</v></c></row>"
      "</sheetData></worksheet>";
  std::string& rels = parts["xl/_rels/workbook.xml.rels"];
  // A part is found through its relationship, so adding it to the map is not enough.
  rels.insert(rels.find("</Relationships>"),
              "<Relationship Id=\"rIdS\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
              "sharedStrings\" Target=\"sharedStrings.xml\"/><Relationship Id=\"rIdC\" Type=\"http://"
              "schemas.openxmlformats.org/officeDocument/2006/relationships/calcChain\" Target=\"calcChain.xml\"/>");
  std::string& types = parts["[Content_Types].xml"];
  types.insert(types.find("</Types>"),
               "<Override PartName=\"/xl/calcChain.xml\" ContentType=\"application/"
               "vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml\"/>");
  writeZip(dir / "excel.xltx", parts);

  Workbook wb = Workbook::open(dir / "excel.xltx");
  Sheet& s = wb.sheet("RESUMEN");
  // The two runs are joined into one string, including the blank that opens the second.
  EXPECT_EQ(std::get<std::string>(s.value("A1")), "Rico texto");
  // C3 is two rows below C1, so A1&B1 becomes A3&B3.
  EXPECT_EQ(s.formula("C3"), "A3&B3");
  s.setText("B2", "plano");  // shares the template's plain entry
  s.setText("B3", "nuevo");
  wb.save(dir / "excel.xlsx");

  auto out = readPackage(dir / "excel.xlsx");
  // The calculation chain lists formula cells and can be rebuilt, so it is dropped. Its content
  // type and relationship must go with it, or the package would refer to a missing part.
  EXPECT_FALSE(out.count("xl/calcChain.xml"));
  EXPECT_EQ(out["[Content_Types].xml"].find("calcChain"), std::string::npos);
  EXPECT_EQ(out["xl/_rels/workbook.xml.rels"].find("calcChain"), std::string::npos);
  const std::string& sst = out["xl/sharedStrings.xml"];
  // The rich entry must survive as it was, formatting included, and not be flattened to the joined
  // text that value() gives.
  EXPECT_NE(sst.find("<si><r><rPr><b/></rPr><t>Rico</t></r><r><t xml:space=\"preserve\"> texto</t></r></si>"),
            std::string::npos)
      << sst;
  EXPECT_EQ(sst.find("<t>plano</t>"), sst.rfind("<t>plano</t>")) << sst;  // shared, not repeated
  // New text goes at the end, so the indexes already used by the template's cells stay valid.
  EXPECT_TRUE(sst.ends_with("<si><t>nuevo</t></si></sst>")) << sst;
  pugi::xml_document sheet;
  ASSERT_TRUE(sheet.load_string(out["xl/worksheets/sheet2.xml"].c_str()));
  // Finds a cell by its reference. If it is missing, pugixml returns an empty node whose
  // child_value is an empty string, so the check fails without a crash.
  auto cell = [&](const char* ref) {
    return sheet.select_node((std::string("//c[@r='") + ref + "']").c_str()).node();
  };
  EXPECT_STREQ(cell("A1").child_value("v"), "0");
  // Index 1 is the template's own plain entry, which confirms that B2 reuses it.
  EXPECT_STREQ(cell("B2").child_value("v"), "1");
  // C2 is saved with a formula of its own, shifted one row from C1, and no longer depends on the
  // shared group.
  EXPECT_STREQ(cell("C2").child_value("f"), "A2&B2");
  EXPECT_FALSE(cell("C2").child("v"));  // stale results go; the formula is computed on opening
  // With the stored results removed, the program that opens the file has to be told to calculate
  // everything.
  EXPECT_NE(out["xl/workbook.xml"].find("fullCalcOnLoad=\"1\""), std::string::npos);
}

}  // namespace
}  // namespace workbook
