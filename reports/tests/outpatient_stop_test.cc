// vak_outpatient stopped by the user in the middle of a run, with Ctrl-C (SIGINT) or a
// SIGTERM: the run ends through its clean-up and leaves no work table in Temp/.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "core/dates.h"
#include "core/settings_file.h"
#include "dbf/tests/crash_points.h"
#include "dbf/tests/testdir.h"
#include "tools/demo/builder.h"

namespace {

namespace fs = std::filesystem;

// The child runs the real command with a preloaded library and is expected to stop itself partway;
// the parent then signals it and judges its exit and its files. Both signals share one root, so
// the second round needs the first to have left Temp empty.
TEST(OutpatientCommand, StoppedByTheUserLeavesNoWorkTable) {
    TestDir dir;
    const std::string root = dir.file("vak");
    demo::buildDemoRoot(root);
    core::writeSettingsFile(root + "/vak_app.mem", core::restoreSettings({}, core::today().year));
    for (int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig);
        pid_t child = ::fork();
        if (child == 0) {
            crash::letStopsThrough();
            ::setenv("LD_PRELOAD", VAK_STOP_IN_TEMP, 1);
            ::setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
            const int devnull = ::open("/dev/null", O_WRONLY);
            ::dup2(devnull, 1);
            ::execl(VAK_OUTPATIENT, "vak_outpatient", "programa1", root.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // WUNTRACED makes waitpid return when the child stops as well as when it ends. A failed
        // exec exits with 127 and fails the next check.
        int status = 0;
        ::waitpid(child, &status, WUNTRACED);
        ASSERT_TRUE(WIFSTOPPED(status)) << "the command ended first: " << status;
        // Without this, the later check for an empty Temp would pass even if no table had been
        // made. The signal sent next stays pending until SIGCONT resumes the child.
        EXPECT_FALSE(fs::is_empty(fs::path(root) / "Temp")) << "stopped before its work table";
        ::kill(child, sig);
        ::kill(child, SIGCONT);
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), sig);
        EXPECT_TRUE(fs::is_empty(fs::path(root) / "Temp"));
        EXPECT_FALSE(fs::exists(fs::path(root) / "Reportes"));
    }
}

}  // namespace
