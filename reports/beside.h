// Work a run does on a thread of its own while it goes on (making a table or reading a
// template waits for the disk); on the caller's thread when no thread is to be had.
// Joined however the run ends.
#pragma once

#include <exception>
#include <functional>
#include <thread>

namespace reports {

class Beside {
public:
    explicit Beside(std::function<void()> work);
    ~Beside();
    Beside(const Beside&) = delete;
    Beside& operator=(const Beside&) = delete;

    // Waits for the work to end; throws what it threw (once).
    void wait();

private:
    std::function<void()> work_;
    std::exception_ptr failed_;
    std::thread thread_;
    void run();
};

}  // namespace reports
