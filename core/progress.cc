/*
 * Limits how often a running pass reports its count, and rewrites that report in place on a
 * terminal. ProgressCount::add gathers records and calls show only when enough records and enough
 * time have passed; its destructor clears the line.
 */
#include "core/progress.h"

#include <unistd.h>

namespace core {
namespace {

// The first line waits for this long, so that a short pass says nothing.
constexpr std::chrono::milliseconds kFirst{250}, kEvery{100};
// Records between two looks at the clock.
constexpr size_t kLookEvery = 512;

}  // namespace

TerminalProgress::TerminalProgress(std::FILE* to) : to_(to), terminal_(isatty(fileno(to)) == 1) {}

void TerminalProgress::show(const std::string& text) {
    if (!terminal_) return;
    // The return goes back to the line's start and the escape erases what a longer earlier text
    // left. With no newline, the flush is what makes it appear.
    std::fprintf(to_, "\r%s\x1b[K", text.c_str());
    std::fflush(to_);
}

void TerminalProgress::clear() {
    if (!terminal_) return;
    std::fputs("\r\x1b[K", to_);
    std::fflush(to_);
}

std::string groupedNumber(size_t n) {
    std::string digits = std::to_string(n), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes where a multiple of three digits remains: 1234567 gets one with 6 left and
        // one with 3 left, giving 1,234,567.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

ProgressCount::ProgressCount(Progress* to, std::string verb, size_t total)
    : to_(to), verb_(std::move(verb)), total_(total), next_(Clock::now() + kFirst) {}

ProgressCount::~ProgressCount() {
    // shown_ is set only after add has checked to_, so a null progress is not touched here.
    if (shown_) to_->clear();
}

void ProgressCount::add(size_t n) {
    done_ += n;
    // Reads the clock only after at least 512 further records, keeping the cost per record low.
    if (!to_ || done_ - checked_ < kLookEvery) return;
    checked_ = done_;
    const Clock::time_point now = Clock::now();
    if (now < next_) return;
    next_ = now + kEvery;
    shown_ = true;
    to_->show(verb_ + " " + groupedNumber(done_) + " de " + groupedNumber(total_) + " registros");
}

}  // namespace core
