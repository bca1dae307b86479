// A Chooser that answers from a script and records which window it was asked to open
// in which mode, for tests.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "lookups/chooser.h"

namespace fixture {

struct ScriptedChooser : lookups::Chooser {
    struct Opened {
        std::string window;
        lookups::Env env;
    };
    std::deque<lookups::Reply> replies;   // a missing reply is a cancel
    std::vector<Opened> opened;

    lookups::Reply choose(const lookups::Member& m, const lookups::Env& env) override {
        opened.push_back({m.name, env});
        if (replies.empty()) return {};
        lookups::Reply r = replies.front();
        replies.pop_front();
        return r;
    }
};

}  // namespace fixture
