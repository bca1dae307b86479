// The desktop opener passes the path as one argument, never through a shell, and says
// whether the program it started opened the file.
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
  EXPECT_EQ(sortedLines(test::readFile(log)), sortedLines(expected));
  EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
  EXPECT_FALSE(std::filesystem::exists("pwned"));

  // A relative path that looks like an option is made absolute.
  std::filesystem::path cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  std::filesystem::remove(log);
  EXPECT_TRUE(DesktopOpener(fake.string()).open("-x.xlsx"));
  std::filesystem::current_path(cwd);
  EXPECT_EQ(test::readFile(log), (dir / "-x.xlsx").string() + "\n");
}

TEST(DesktopOpener, MissingProgramIsReported) {
  EXPECT_FALSE(DesktopOpener("/nonexistent/xdg-open").open("/tmp/x.xlsx"));
  EXPECT_FALSE(DesktopOpener("vak-no-such-opener").open("/tmp/x.xlsx"));
}

// The program's exit status is read: only 0 is an opened file, and one still running at
// the limit has opened it (nothing waits on it past the limit).
TEST(DesktopOpener, SaysWhetherTheProgramOpenedTheFile) {
  struct Case {
    const char* what;
    const char* script;
    bool opened;
  };
  const Case cases[] = {
      {"exits 0", "exit 0", true},
      {"nothing registered for the file (xdg-open's 3)", "exit 3", false},
      {"the program it starts is missing (4)", "exit 4", false},
      {"killed", "kill -9 $$", false},
      {"still running at the limit", "exec sleep 30", true},
      {"fails after a while", "sleep 0.3; exit 2", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    std::filesystem::path fake = dir / "xdg-open";
    test::writeFile(fake, std::string("#!/bin/sh\n") + c.script + "\n");
    chmod(fake.c_str(), 0755);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(DesktopOpener(fake.string(), std::chrono::milliseconds(1500)).open((dir / "a.xlsx").string()), c.opened);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4000));
  }
}

// A window waiting on the opener keeps running its idle work until the program ends.
TEST(DesktopOpener, RunsItsIdleWorkWhileItWaits) {
  test::TempDir dir;
  std::filesystem::path fake = dir / "xdg-open";
  test::writeFile(fake, "#!/bin/sh\nsleep 0.4\nexit 0\n");
  chmod(fake.c_str(), 0755);
  int idle = 0;
  EXPECT_TRUE(DesktopOpener(fake.string(), std::chrono::milliseconds(3000), [&] { ++idle; })
                  .open((dir / "a.xlsx").string()));
  EXPECT_GT(idle, 5);
}

}  // namespace
}  // namespace workbook
