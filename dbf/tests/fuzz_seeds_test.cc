// The fuzzer's kept inputs, among them those that crashed earlier versions of the engine,
// run through the same harness in every build (the sanitizer builds among them).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "dbf/fuzz/harness.h"
#include "dbf/tests/testdir.h"

TEST(FuzzSeeds, EveryKeptInputIsReadOrRefusedCleanly) {
    TestDir dir;
    int inputs = 0;
    for (const auto& e : std::filesystem::directory_iterator(VAK_FUZZ_SEEDS)) {
        std::ifstream in(e.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        SCOPED_TRACE(e.path().filename().string());
        dbf::fuzz::run(bytes, dir.path.string());
        ++inputs;
    }
    EXPECT_GE(inputs, 10);
}
