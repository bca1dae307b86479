// Helpers for the workbook tests: scratch folders, running the independent
// readers (openpyxl under /usr/bin/python3, LibreOffice headless) and
// reading what they produce.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace workbook::test {

// A fresh folder under the system temporary folder, removed at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Runs argv (no shell); returns the exit status and stores stdout+stderr.
int run(const std::vector<std::string>& argv, std::string* output);

// Runs a script of the tests folder with /usr/bin/python3; fails the test
// when it exits non-zero (a missing openpyxl included).
std::string python(const std::string& script, const std::vector<std::string>& args);

// Converts `files` with LibreOffice headless into `outDir` (one csv per
// sheet, as shown, UTF-8), with a private profile. Fails the test when
// soffice is missing or fails.
void convertToCsv(const std::vector<std::filesystem::path>& files, const std::filesystem::path& outDir);

std::vector<std::vector<std::string>> readCsv(const std::filesystem::path& file);

// The pages LibreOffice headless prints the workbook on (all its sheets), through a PDF
// made in `outDir`; -1, with the test failed, when soffice fails.
int printedPages(const std::filesystem::path& file, const std::filesystem::path& outDir);

// How openpyxl reads each sheet's print layout (read_print_layout.py): per sheet, its
// orientation, fit to page, pages wide and tall and repeated rows, and its rows' heights.
struct PrintedSheet {
  std::string orientation, titles;
  bool fitToPage = false;
  int pagesWide = 0, pagesTall = 0;
  std::map<std::uint32_t, double> heights;
};
// file -> sheet -> layout.
std::map<std::string, std::map<std::string, PrintedSheet>> printLayouts(const std::vector<std::filesystem::path>& files);
std::string readFile(const std::filesystem::path& file);
// The message of the workbook::Error that `f` throws, "" when it throws none.
std::string errorOf(const std::function<void()>& f);
void writeFile(const std::filesystem::path& file, const std::string& data);

}  // namespace workbook::test
