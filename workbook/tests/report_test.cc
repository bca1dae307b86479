// Case-insensitive lookup of templates and the per-run report file.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace workbook
