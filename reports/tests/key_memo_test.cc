// Stored keys remembered by their bytes: every byte of every length up to the longest
// tells two keys apart, each key's answer is worked out once, runs of one key keep it,
// and growing keeps them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reports/key_memo.h"

namespace reports {
namespace {

TEST(KeyMemo, EveryByteOfEveryLengthTellsKeysApartAndEachIsAskedOnce) {
    for (int length = 0; length <= KeyMemo<int>::kLongest; ++length) {
        SCOPED_TRACE(length);
        // The key of blanks, and one more for each byte changed, the last byte past ASCII.
        std::vector<std::string> keys = {std::string(static_cast<size_t>(length), ' ')};
        for (int at = 0; at < length; ++at) {
            std::string k = keys[0];
            k[static_cast<size_t>(at)] = at + 1 == length ? '\xF1' : '7';
            keys.push_back(k);
        }
        KeyMemo<int> memo;
        int asked = 0;
        // Each key met alone, then in runs of the same key, as rows of one establishment.
        for (int round = 0; round < 3; ++round)
            for (size_t i = 0; i < keys.size(); ++i)
                for (int run = 0; run <= round; ++run) {
                    // Each key in a buffer of its own with other bytes around it, as in a row.
                    const std::string row = "\x01" + keys[i] + "\x02";
                    const int got = memo.get(row.data() + 1, length, [&] {
                        ++asked;
                        return static_cast<int>(i);
                    });
                    EXPECT_EQ(got, static_cast<int>(i)) << "round " << round;
                }
        EXPECT_EQ(asked, static_cast<int>(keys.size()));
        EXPECT_EQ(memo.size(), keys.size());
    }
    EXPECT_TRUE(KeyMemo<int>::fits(16));
    EXPECT_FALSE(KeyMemo<int>::fits(17));
}

TEST(KeyMemo, ManyKeysThatDifferInTheirLastCharactersKeepTheirAnswers) {
    KeyMemo<int> memo;
    std::vector<std::string> keys;
    for (int i = 0; i < 5000; ++i) {
        char k[16];
        std::snprintf(k, sizeof k, "%09d", i);
        keys.push_back(k);
    }
    for (size_t i = 0; i < keys.size(); ++i) memo.get(keys[i].data(), 9, [&] { return static_cast<int>(i); });
    for (size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(memo.get(keys[i].data(), 9, [] { return -1; }), static_cast<int>(i)) << keys[i];
    EXPECT_EQ(memo.size(), keys.size());
}

}  // namespace
}  // namespace reports
