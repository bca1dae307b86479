// Helpers for the workbook tests: scratch folders, running the independent
// readers (openpyxl under /usr/bin/python3, LibreOffice headless) and
// reading what they produce.
#pragma once

#include <filesystem>
#include <functional>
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
std::string readFile(const std::filesystem::path& file);
// The message of the workbook::Error that `f` throws, "" when it throws none.
std::string errorOf(const std::function<void()>& f);
void writeFile(const std::filesystem::path& file, const std::string& data);

}  // namespace workbook::test
