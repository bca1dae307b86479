/*
 * The work starts in the constructor, and its exception is kept until wait() rethrows it; the
 * destructor only joins.
 */
#include "reports/beside.h"

#include <system_error>
#include <utility>

namespace reports {

Beside::Beside(std::function<void()> work) : work_(std::move(work)) {
    try {
        thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        run();
    }
}

Beside::~Beside() {
    if (thread_.joinable()) thread_.join();
}

void Beside::run() {
    try {
        work_();
    } catch (...) {
        // An exception leaving a thread's function would end the program, so it is stored here.
        failed_ = std::current_exception();
    }
}

void Beside::wait() {
    if (thread_.joinable()) thread_.join();
    if (failed_) std::rethrow_exception(std::exchange(failed_, nullptr));
}

}  // namespace reports
