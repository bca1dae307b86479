// How far a long pass has gone, for the user while it runs: the program shows the line
// on its status line and keeps its windows answering meanwhile. Passes tell it from the
// thread that started them, a few times a second.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <string>

namespace core {

class Progress {
public:
    virtual ~Progress() = default;
    virtual void show(const std::string& text) = 0;
    // The pass has ended: the line goes.
    virtual void clear() = 0;
};

// For a command: the line rewritten in place when the stream is a terminal; nothing when
// it is not (a log or a pipe keeps only what the command says at its end).
class TerminalProgress : public Progress {
public:
    explicit TerminalProgress(std::FILE* to);
    void show(const std::string& text) override;
    void clear() override;

private:
    std::FILE* to_;
    bool terminal_;
};

// "250,000": digits grouped by threes with commas.
std::string groupedNumber(size_t n);

// The records a pass has done, said as "Exportando 250,000 de 1,000,000 registros" once
// it has run a little while, then again every tenth of a second; the line goes when the
// count does. Nothing is said without a progress.
class ProgressCount {
public:
    ProgressCount(Progress* to, std::string verb, size_t total);
    ~ProgressCount();
    ProgressCount(const ProgressCount&) = delete;
    ProgressCount& operator=(const ProgressCount&) = delete;

    void add(size_t n);
    size_t done() const { return done_; }

private:
    using Clock = std::chrono::steady_clock;
    Progress* to_;
    std::string verb_;
    size_t total_, done_ = 0, checked_ = 0;
    Clock::time_point next_;
    bool shown_ = false;
};

}  // namespace core
