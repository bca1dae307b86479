// A progress that keeps every line it is told, for tests of the passes that tell one.
#pragma once

#include <string>
#include <vector>

#include "core/progress.h"

namespace core_test {

struct ProgressLines : core::Progress {
    std::vector<std::string> shown;
    int cleared = 0;
    void show(const std::string& text) override { shown.push_back(text); }
    void clear() override { ++cleared; }
};

}  // namespace core_test
