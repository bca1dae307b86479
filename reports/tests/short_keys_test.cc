// Codes packed into words: every byte of every length up to the longest tells two keys
// apart, a key too long is never there, and growing keeps every key's number.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reports/short_keys.h"

namespace reports {
namespace {

TEST(ShortKeys, EveryByteOfEveryLengthTellsKeysApart) {
    ShortKeys keys;
    std::vector<std::string> all;
    for (size_t length = 0; length <= ShortKeys::kLongest; ++length) {
        const std::string base(length, '7');
        all.push_back(base);
        for (size_t at = 0; at < length; ++at) {
            std::string other = base;
            other[at] = '8';
            all.push_back(other);
        }
    }
    all.push_back("0000000011\xF1");   // a byte past plain ASCII
    for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(keys.add(all[i], static_cast<int>(i)), static_cast<int>(i)) << all[i];
    EXPECT_EQ(keys.size(), all.size());
    for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(keys.find(all[i]), static_cast<int>(i)) << all[i];
    // A key once added keeps its number.
    EXPECT_EQ(keys.add(all[5], 999), 5);
    EXPECT_EQ(keys.find("7777777"), keys.find(std::string(7, '7')));
    EXPECT_EQ(keys.find("77777777777777777"), -1);
    EXPECT_EQ(keys.add("77777777777777777", 3), -1);
    EXPECT_EQ(keys.find("9"), -1);
    keys.clear();
    EXPECT_EQ(keys.size(), 0u);
    EXPECT_EQ(keys.find(all[3]), -1);
}

}  // namespace
}  // namespace reports
