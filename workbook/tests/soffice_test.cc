// The tests' way of starting LibreOffice, against a stand-in soffice: at most two run at
// once, a death by a signal is tried once more, and nothing else is ever retried.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <thread>

#include "workbook/tests/soffice.h"
#include "workbook/tests/test_util.h"

namespace workbook {
namespace {

class SofficeStandIn : public ::testing::Test {
protected:
    test::TempDir dir;
    std::string calls = (dir / "calls").string();

    // Puts a soffice of this shell body first on PATH; it logs each call.
    void install(const std::string& body) {
        const std::filesystem::path fake = dir / "soffice";
        test::writeFile(fake, "#!/bin/sh\necho call >> '" + calls + "'\n" + body);
        ::chmod(fake.c_str(), 0755);
        ::setenv("PATH", (dir.path().string() + ":" + std::getenv("PATH")).c_str(), 1);
        ::setenv("VAK_SOFFICE_LOCKS", (dir / "turns").c_str(), 1);
    }
    size_t callCount() {
        const std::string log = test::readFile(calls);
        return std::count(log.begin(), log.end(), '\n');
    }
    bool convert(std::string* why) { return soffice_test::convertToCsv({"a.xls"}, (dir / "out").string(), why); }
};

TEST_F(SofficeStandIn, ADeathBySignalIsTriedOnceMore) {
    install("if [ ! -e '" + (dir / "died").string() + "' ]; then touch '" + (dir / "died").string() +
            "'; echo 'Fatal exception: Signal 6'; kill -ABRT $$; fi\nexit 0\n");
    std::string why;
    EXPECT_TRUE(convert(&why)) << why;
    EXPECT_EQ(callCount(), 2u);
}

TEST_F(SofficeStandIn, ASecondDeathFailsWithWhatSofficeSaid) {
    install("echo 'Fatal exception: Signal 6'\nkill -ABRT $$\n");
    std::string why;
    EXPECT_FALSE(convert(&why));
    EXPECT_EQ(callCount(), 2u);
    EXPECT_NE(why.find("Fatal exception: Signal 6"), std::string::npos) << why;
    EXPECT_NE(why.find("segundo intento"), std::string::npos) << why;
}

TEST_F(SofficeStandIn, AnOrdinaryFailureIsNotRetried) {
    install("echo 'Error: source file could not be loaded'\nexit 1\n");
    std::string why;
    EXPECT_FALSE(convert(&why));
    EXPECT_EQ(callCount(), 1u);
    EXPECT_NE(why.find("could not be loaded"), std::string::npos);
}

TEST_F(SofficeStandIn, AtMostTwoRunAtOnce) {
    // Each run notes itself in a folder while it lasts; the most seen at once is kept.
    const std::string running = (dir / "running").string(), most = (dir / "most").string();
    std::filesystem::create_directories(running);
    install("touch '" + running + "/'$$\nn=$(ls '" + running + "' | wc -l)\necho $n >> '" + most +
            "'\nsleep 0.2\nrm '" + running + "/'$$\nexit 0\n");
    std::vector<std::thread> runs;
    std::vector<int> ok(6, 0);
    for (int i = 0; i < 6; ++i)
        runs.emplace_back([&, i] { ok[i] = soffice_test::convertToCsv({"a.xls"}, (dir / ("out" + std::to_string(i))).string(), nullptr); });
    for (std::thread& t : runs) t.join();
    EXPECT_EQ(std::count(ok.begin(), ok.end(), 1), 6);
    const std::string seen = test::readFile(most);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), '\n'), 6);
    EXPECT_EQ(seen.find_first_not_of("12\n"), std::string::npos) << seen;
}

}  // namespace
}  // namespace workbook
