// The desktop opener passes the path as one argument, never through a shell.
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "workbook/opener.h"
#include "workbook/tests/test_util.h"

namespace workbook {
namespace {

std::vector<std::string> sortedLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  std::sort(lines.begin(), lines.end());
  return lines;
}

TEST(DesktopOpener, PathReachesTheProgramAsOneArgument) {
  test::TempDir dir;
  // A stand-in for xdg-open that records its arguments, one per line.
  std::filesystem::path fake = dir / "xdg-open";
  std::filesystem::path log = dir / "args.txt";
  test::writeFile(fake, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + log.string() + "'; done\n");
  chmod(fake.c_str(), 0755);
  const std::string names[] = {"Reporte con espacios.xlsx", "a'b\"c;$(touch pwned).xlsx", "-x.xlsx", "ñandú.xlsx"};
  std::string expected;
  for (const std::string& n : names) {
    std::filesystem::path p = dir / n;
    ASSERT_TRUE(DesktopOpener(fake.string()).open(p.string())) << n;
    expected += p.string() + "\n";
  }
  // The programs are detached and run side by side: give them a moment to write, and
  // take their lines in any order.
  for (int i = 0; i < 250 && test::readFile(log).size() < expected.size(); ++i) usleep(20000);
  EXPECT_EQ(sortedLines(test::readFile(log)), sortedLines(expected));
  EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
  EXPECT_FALSE(std::filesystem::exists("pwned"));

  // A relative path that looks like an option is made absolute.
  std::filesystem::path cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  std::filesystem::remove(log);
  EXPECT_TRUE(DesktopOpener(fake.string()).open("-x.xlsx"));
  for (int i = 0; i < 100 && test::readFile(log).empty(); ++i) usleep(20000);
  std::filesystem::current_path(cwd);
  EXPECT_EQ(test::readFile(log), (dir / "-x.xlsx").string() + "\n");
}

TEST(DesktopOpener, MissingProgramIsReported) {
  EXPECT_FALSE(DesktopOpener("/nonexistent/xdg-open").open("/tmp/x.xlsx"));
  EXPECT_FALSE(DesktopOpener("vak-no-such-opener").open("/tmp/x.xlsx"));
}

}  // namespace
}  // namespace workbook
