// A Dialogs that answers from a script and records what it was shown, for tests.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "core/dialogs.h"

namespace core {

// Stands in for real dialogs by appending each call to shown and answering without a user. A test
// queues its answers first; each question takes the front of its own queue, and an empty queue
// gives the default answer. Afterwards the test inspects shown directly, or through texts and saw,
// in call order.
class ScriptedDialogs : public Dialogs {
public:
    struct Shown {
        std::string kind;   // "message", "yesno", "ari", "status", "open"
        std::string text;
        std::string title;
        Icon icon = Icon::None;
    };

    std::vector<Shown> shown;
    std::deque<bool> yesNoAnswers;      // missing answers are "yes"
    std::deque<Choice> ariAnswers;      // missing answers are Ignore
    bool openSucceeds = true;
    std::function<void(const std::string&)> opening;   // called with the path as it is opened

    void message(const std::string& text, const std::string& title, Icon icon) override {
        shown.push_back({"message", text, title, icon});
    }
    bool yesNo(const std::string& text, const std::string& title, Icon icon) override {
        shown.push_back({"yesno", text, title, icon});
        if (yesNoAnswers.empty()) return true;
        bool a = yesNoAnswers.front();
        yesNoAnswers.pop_front();
        return a;
    }
    Choice abortRetryIgnore(const std::string& text, const std::string& title) override {
        // The caller passes no icon here, so the entry is recorded with Stop.
        shown.push_back({"ari", text, title, Icon::Stop});
        if (ariAnswers.empty()) return Choice::Ignore;
        Choice c = ariAnswers.front();
        ariAnswers.pop_front();
        return c;
    }
    void status(const std::string& text, int) override { shown.push_back({"status", text, "", Icon::None}); }
    bool openWithDesktop(const std::string& path) override {
        // The callback runs before the entry is added, so during it shown does not yet hold this
        // open.
        if (opening) opening(path);
        shown.push_back({"open", path, "", Icon::None});
        return openSucceeds;
    }

    // An empty kind selects every entry; "yesno" gives just the yes/no questions, in the order
    // asked.
    std::vector<std::string> texts(const std::string& kind = "") const {
        std::vector<std::string> out;
        for (const Shown& s : shown)
            if (kind.empty() || s.kind == kind) out.push_back(s.text);
        return out;
    }
    // The whole text must match exactly, whatever the entry's kind; titles are not compared.
    bool saw(const std::string& text) const {
        for (const Shown& s : shown)
            if (s.text == text) return true;
        return false;
    }
};

}  // namespace core
