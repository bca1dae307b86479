// Case-insensitive lookup of templates and the per-run report file.
#include <gtest/gtest.h>

#include "dbf/files.h"
#include "dbf/tests/crash_points.h"
#include "workbook/error.h"
#include "workbook/report.h"
#include "workbook/tests/test_util.h"

namespace workbook {
namespace {

struct RecordingOpener : Opener {
  std::vector<std::string> opened;
  bool answer = true;
  bool open(const std::string& path) override {
    opened.push_back(path);
    return answer;
  }
};

std::chrono::system_clock::time_point localTime(int y, int mo, int d, int h, int mi, int s) {
  std::tm t{};
  t.tm_year = y - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  t.tm_sec = s;
  t.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&t));
}

TEST(FindNoCase, FoldersAndFilesInAnyCase) {
  test::TempDir root;
  std::filesystem::create_directories(root / "plantillas");
  test::writeFile(root / "plantillas" / "R02_Egr_Meses.XLTX", "x");
  test::writeFile(root / "plantillas" / "R03_Morbilidad_ev3.xlt", "x");
  test::writeFile(root / "plantillas" / "R03_Morbilidad_ev3.xltx", "x");
  auto p = findNoCase(root.path(), "Plantillas/r02_egr_meses.xltx");
  ASSERT_TRUE(p);
  EXPECT_EQ(*p, root / "plantillas" / "R02_Egr_Meses.XLTX");
  EXPECT_FALSE(findNoCase(root.path(), "Plantillas/R02_Egr_Meses.XLT"));
  EXPECT_FALSE(findNoCase(root.path(), "Otra/R02_Egr_Meses.XLTX"));

  std::filesystem::path folder = *findNoCase(root.path(), "PLANTILLAS");
  EXPECT_EQ(findTemplate(folder, "R02_EGR_MESES"), root / "plantillas" / "R02_Egr_Meses.XLTX");
  EXPECT_EQ(findTemplate(folder, "R03_Morbilidad_ev3"), root / "plantillas" / "R03_Morbilidad_ev3.xltx");
  std::filesystem::remove(root / "plantillas" / "R03_Morbilidad_ev3.xltx");
  EXPECT_EQ(findTemplate(folder, "R03_Morbilidad_ev3"), root / "plantillas" / "R03_Morbilidad_ev3.xlt");
  EXPECT_FALSE(findTemplate(folder, "R_DNT_Fto2016"));
  EXPECT_FALSE(findTemplate(folder, ""));
}

TEST(SaveReport, NewNamePerRunInReportes) {
  test::TempDir root;
  std::filesystem::create_directories(root / "reportes");  // an existing folder in other case is used
  Workbook wb;
  wb.addSheet("Hoja1").setText("A1", "x");
  RecordingOpener opener;
  auto when = localTime(2016, 3, 7, 10, 15, 0);
  SavedReport a = saveReport(wb, root.path(), "R02_Egr_Meses.XLTX", opener, when);
  SavedReport b = saveReport(wb, root.path(), "R02_Egr_Meses", opener, when);
  EXPECT_EQ(a.path, root / "reportes" / "R02_Egr_Meses_20160307_101500.xlsx");
  EXPECT_EQ(b.path, root / "reportes" / "R02_Egr_Meses_20160307_101500_2.xlsx");
  EXPECT_TRUE(a.opened);
  EXPECT_EQ(opener.opened, (std::vector<std::string>{a.path.string(), b.path.string()}));
  EXPECT_GT(std::filesystem::file_size(a.path), 1000u);

  opener.answer = false;
  EXPECT_FALSE(saveReport(wb, root.path(), "R02_Egr_Meses", opener, when).opened);
  EXPECT_THROW(saveReport(wb, root.path(), "../fuera", opener, when), Error);

  // A failed save leaves no empty report behind.
  Workbook empty;
  test::TempDir other;
  EXPECT_THROW(saveReport(empty, other.path(), "R01", opener, when), Error);
  EXPECT_TRUE(std::filesystem::is_empty(other / "Reportes"));
}

// The workbooks under Reportes/ and what else lies there.
struct ReportsFolder {
  std::vector<std::filesystem::path> workbooks, others;
};

ReportsFolder listReports(const std::filesystem::path& folder) {
  ReportsFolder r;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    (name.size() > 5 && name.compare(name.size() - 5, 5, ".xlsx") == 0 && name[0] != '.' ? r.workbooks : r.others)
        .push_back(e.path());
  }
  return r;
}

// A run killed before each step that puts a file under a name never leaves an empty or
// partial workbook under a final name, and the next run removes what it left.
TEST(SaveReport, KilledAtEachRenameLeavesNoEmptyOrPartialWorkbook) {
  Workbook wb;
  Sheet& s = wb.addSheet("Hoja1");
  for (std::uint32_t r = 1; r <= 300; ++r) s.setText(r, 1, "fila " + std::to_string(r));
  auto when = localTime(2016, 3, 7, 10, 15, 0);
  int points = 0;
  for (int k = 1;; ++k) {
    SCOPED_TRACE("killed before rename " + std::to_string(k));
    test::TempDir root;
    RecordingOpener opener;
    bool died = crash::killedAt(crash::Call::Rename, k, [&] { saveReport(wb, root.path(), "R01", opener, when); });
    ReportsFolder left = listReports(root / "Reportes");
    for (const auto& p : left.workbooks) EXPECT_EQ(std::get<std::string>(Workbook::open(p).sheet("Hoja1").value("A300")), "fila 300") << p;
    if (!died) {
      EXPECT_EQ(left.workbooks.size(), 1u);
      EXPECT_TRUE(left.others.empty());
      break;
    }
    ++points;
    EXPECT_TRUE(left.workbooks.empty());
    EXPECT_FALSE(left.others.empty());
    // The next run takes the first name and leaves nothing of the stopped one.
    SavedReport next = saveReport(wb, root.path(), "R01", opener, when);
    EXPECT_EQ(next.path.filename(), "R01_20160307_101500.xlsx");
    left = listReports(root / "Reportes");
    EXPECT_EQ(left.workbooks, std::vector<std::filesystem::path>{next.path});
    EXPECT_TRUE(left.others.empty());
  }
  // The zip is written into the temporary file itself: the one rename is to the new name.
  EXPECT_EQ(points, 1);
}

// A disk full while the workbook is written says so, names the file and leaves nothing.
TEST(SaveReport, AFullDiskIsSaidAndLeavesNothing) {
  test::TempDir root;
  Workbook wb;
  wb.addSheet("Hoja1").setText("A1", "x");
  RecordingOpener opener;
  std::filesystem::create_directories(root / "Reportes");
  crash::diskFullUnder((root / "Reportes").string());
  try {
    saveReport(wb, root.path(), "R01", opener);
    ADD_FAILURE() << "saved";
  } catch (const Error& e) {
    const std::string said = e.what();
    EXPECT_NE(said.find("No se pudo guardar el archivo " + (root / "Reportes").string()), std::string::npos) << said;
    EXPECT_NE(said.find("no queda espacio en el disco"), std::string::npos) << said;
    EXPECT_EQ(said.find(".~"), std::string::npos) << "a temporary name: " << said;
  }
  crash::diskFullUnder("");
  EXPECT_TRUE(std::filesystem::is_empty(root / "Reportes"));
  EXPECT_TRUE(opener.opened.empty());
}

}  // namespace
}  // namespace workbook
