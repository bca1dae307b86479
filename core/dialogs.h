// How subsystem logic talks to the user: message boxes, questions, transient status
// windows and the desktop opener. Windows implement it with Qt; tests with a script.
#pragma once

#include <string>

namespace core {

enum class Icon { None, Information, Exclamation, Stop, Question };
enum class Choice { Abort, Retry, Ignore };

class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual void message(const std::string& text, const std::string& title, Icon icon) = 0;
    virtual bool yesNo(const std::string& text, const std::string& title, Icon icon) = 0;
    virtual Choice abortRetryIgnore(const std::string& text, const std::string& title) = 0;
    // A transient status window; it closes on the next key or click, or after the
    // time-out (0: no time-out; negative: shown without waiting).
    virtual void status(const std::string& text, int timeoutMs) = 0;
    // Opens a file or folder with the desktop's program; false when that failed.
    virtual bool openWithDesktop(const std::string& path) = 0;
};

}  // namespace core
