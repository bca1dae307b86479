// A workbook file is written under a temporary name with the usual permissions, and
// writing it never touches the process's umask, which other threads rely on.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>

#include "workbook/atomic_file.h"
#include "workbook/tests/test_util.h"

namespace workbook {
namespace {

// The umask as the kernel reports it, read without changing it.
int currentUmask() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Umask:", 0) == 0) return std::stoi(line.substr(6), nullptr, 8);
    return -1;
}

TEST(AtomicFile, TheFileGetsTheUsualPermissionsAndTheUmaskNeverMoves) {
    test::TempDir dir;
    const mode_t before = ::umask(027);
    ASSERT_EQ(currentUmask(), 027);
    std::atomic<bool> done{false};
    std::atomic<int> changed{0};
    std::thread watcher([&] {
        while (!done)
            if (currentUmask() != 027) ++changed;
    });
    for (int i = 0; i < 2000; ++i) {
        AtomicFile f(dir / ("libro" + std::to_string(i % 5) + ".xlsx"));
        test::writeFile(f.tempPath(), "datos");
        f.commit();
    }
    done = true;
    watcher.join();
    ::umask(before);
    EXPECT_EQ(changed, 0);
    struct stat st;
    ASSERT_EQ(::stat((dir / "libro0.xlsx").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(test::readFile(dir / "libro0.xlsx"), "datos");
}

}  // namespace
}  // namespace workbook
