// Codes of at most 16 bytes, each with a number, packed into two words in an
// open-addressing table: a look-up hashes and compares words rather than texts, which
// matters where a pass looks up a code of every record.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace reports {

class ShortKeys {
public:
    static constexpr size_t kLongest = 16;

    // The key's number; -1 when it is not there (a longer key never is).
    int find(std::string_view key) const;
    // The key's number, `number` when it is new (kept then).
    int add(std::string_view key, int number);
    size_t size() const { return used_; }
    void clear();

private:
    struct Slot {
        uint64_t lo = 0, hi = 0;
        int32_t length = -1;   // -1: free
        int32_t number = -1;
    };
    std::vector<Slot> slots_;
    size_t mask_ = 0, used_ = 0;

    void grow();
};

}  // namespace reports
