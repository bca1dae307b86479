// The count columns of the immunisation rule sets that count nothing by definition, and
// the columns a set counts into.
#pragma once

#include <set>

namespace reports::test {

inline const std::set<int> kSilentUpTo2013 = {9, 44, 67, 92, 117, 59, 60, 62, 63, 84, 85, 87, 88, 109, 110, 112, 113};
inline const std::set<int> kSilentFrom2014 = {9, 11, 44, 46, 63, 65, 84, 86, 105, 107, 120};
inline const std::set<int> kSilentOlderFrom2014 = {9, 11, 44, 46, 63, 65, 84, 86, 105, 107, 122};

// Columns 1 to `columns` but the silent ones.
inline std::set<int> countingColumns(int columns, const std::set<int>& silent) {
    std::set<int> s;
    for (int i = 1; i <= columns; ++i)
        if (!silent.count(i)) s.insert(i);
    return s;
}

}  // namespace reports::test
