// A report run that the user stops with Ctrl-C or a SIGTERM while one of its status
// texts is up, run in a child process of the test.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>

#include "core/context.h"
#include "core/scripted_dialogs.h"

namespace reports::test {

// The dialogs of the stopped run: at the first status that starts with `at`, the signal,
// once the temporary folder holds a file of the run (the work table may still be in the
// making on a thread of its own; exit 7 when none comes).
class StopAt : public core::ScriptedDialogs {
public:
    StopAt(std::string temp, std::string at, int sig) : temp_(std::move(temp)), at_(std::move(at)), sig_(sig) {}
    void status(const std::string& text, int timeoutMs) override {
        ScriptedDialogs::status(text, timeoutMs);
        if (text.rfind(at_, 0) != 0) return;
        std::error_code ec;
        for (int i = 0; i < 500 && std::filesystem::is_empty(temp_, ec); ++i) ::usleep(10000);
        if (std::filesystem::is_empty(temp_, ec)) ::_exit(7);
        ::raise(sig_);
        ::_exit(9);   // the signal did not end the run
    }

private:
    std::string temp_, at_;
    int sig_;
};

// The status of the child that ran `run` on a context like `like` and was stopped.
inline int stoppedRun(const core::Context& like, const std::string& at, int sig,
                      const std::function<void(core::Context&)>& run) {
    pid_t child = ::fork();
    if (child == 0) {
        StopAt ui(like.folders.temp, at, sig);
        core::Context ctx(like.folders, ui);
        ctx.session = like.session;
        run(ctx);
        ::_exit(8);   // never stopped
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

}  // namespace reports::test
