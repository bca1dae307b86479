/*
 * Gives the tests scratch folders, file reading and writing, and results from outside readers. The
 * script and LibreOffice helpers start a child process, record a test failure if it fails, and
 * hand back its output or leave files in a folder for readCsv or readFile to parse. A failure
 * recorded here does not stop the calling test, so callers still get a value to work with.
 */
#include "workbook/tests/test_util.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "workbook/error.h"

#include "workbook/tests/soffice.h"

namespace workbook::test {

TempDir::TempDir() {
  static std::atomic<int> counter{0};
  // The process id separates test programs running at once, and the atomic counter separates
  // folders within one program, across threads too.
  path_ = std::filesystem::temp_directory_path() /
          ("workbook_tests_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
  // Process ids are reused, so a folder left by an earlier run may have this very name; its files
  // must not leak into this test.
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of a destructor, which would
  // end the program.
  std::filesystem::remove_all(path_, ec);
}

int run(const std::vector<std::string>& argv, std::string* output) {
  const soffice_test::Finished f = soffice_test::runCapturing(argv);
  if (output) *output = f.output;
  // WEXITSTATUS has a meaning only after a normal exit; a child ended by a signal gives -1, which
  // no exit status equals.
  return WIFEXITED(f.status) ? WEXITSTATUS(f.status) : -1;
}

std::string python(const std::string& script, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"/usr/bin/python3", std::string(WORKBOOK_TEST_SCRIPTS) + "/" + script};
  argv.insert(argv.end(), args.begin(), args.end());
  std::string out;
  int rc = run(argv, &out);
  EXPECT_EQ(rc, 0) << script << " failed:\n" << out;
  return out;
}

void convertToCsv(const std::vector<std::filesystem::path>& files, const std::filesystem::path& outDir) {
  std::vector<std::string> names;
  for (const auto& f : files) names.push_back(f.string());
  std::string out;
  // ASSERT_TRUE returns from this helper only, which is why it returns void; the calling test goes
  // on.
  ASSERT_TRUE(soffice_test::convertToCsv(names, outDir.string(), &out))
      << "soffice (LibreOffice) is needed by these tests:\n" << out;
}

std::vector<std::vector<std::string>> readCsv(const std::filesystem::path& file) {
  std::string text = readFile(file);
  std::vector<std::vector<std::string>> rows(1);
  std::string field;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quoted) {
      // Inside quotes a doubled quote stands for one, so "a ""b""" gives a "b", and commas and
      // line breaks are plain text.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      rows.back().push_back(field);
      field.clear();
    } else if (c == '\n') {
      rows.back().push_back(field);
      field.clear();
      rows.emplace_back();
    } else if (c != '\r') {
      field += c;
    }
  }
  // Keeps a last line without a newline: "a," gives a and an empty field. After a final newline
  // the last row is empty and is dropped, so an empty file gives no rows.
  if (!field.empty() || !rows.back().empty()) rows.back().push_back(field);
  if (rows.back().empty()) rows.pop_back();
  return rows;
}

std::string readFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  // A file that cannot be opened gives an empty string, not an error.
  ss << in.rdbuf();
  return ss.str();
}

std::string errorOf(const std::function<void()>& f) {
  try {
    // Other exception types pass through to the test.
    f();
  } catch (const Error& e) {
    return e.what();
  }
  return "";
}

void writeFile(const std::filesystem::path& file, const std::string& data) {
  std::ofstream out(file, std::ios::binary);
  out << data;
}

int printedPages(const std::filesystem::path& file, const std::filesystem::path& outDir) {
  std::string said;
  if (!soffice_test::convertToCsv({file.string()}, outDir.string(), &said, "pdf")) {
    ADD_FAILURE() << "soffice (LibreOffice) is needed by these tests:\n" << said;
    return -1;
  }
  const std::string pdf = readFile(outDir / (file.stem().string() + ".pdf"));
  // Each page is an object of type /Page (the tree above them is /Pages).
  const std::regex page("/Type\\s*/Page[^s]");
  return static_cast<int>(std::distance(std::sregex_iterator(pdf.begin(), pdf.end(), page), std::sregex_iterator()));
}

std::map<std::string, std::map<std::string, PrintedSheet>> printLayouts(const std::vector<std::filesystem::path>& files) {
  std::vector<std::string> args;
  for (const auto& f : files) args.push_back(f.string());
  std::map<std::string, std::map<std::string, PrintedSheet>> out;
  std::istringstream lines(python("read_print_layout.py", args));
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> f;
    std::istringstream fields(line);
    for (std::string v; std::getline(fields, v, '\t');) f.push_back(v);
    // The output also holds stderr, so lines of another shape are skipped.
    if (f.size() == 8 && f[0] == "layout") {
      PrintedSheet& p = out[f[1]][f[2]];
      p.orientation = f[3];
      p.fitToPage = f[4] == "1";
      p.pagesWide = f[5] == "None" ? 0 : std::stoi(f[5]);
      p.pagesTall = f[6] == "None" ? 0 : std::stoi(f[6]);
      p.titles = f[7] == "None" ? "" : f[7];
    } else if (f.size() == 5 && f[0] == "height") {
      out[f[1]][f[2]].heights[static_cast<std::uint32_t>(std::stoul(f[3]))] = std::stod(f[4]);
    }
  }
  return out;
}

}  // namespace workbook::test
