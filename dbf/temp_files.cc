#include "dbf/temp_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>

namespace dbf {
namespace {

// One owned file. The signal handler reads it and never frees it, so a slot is emptied
// by whoever takes its pointer out first: the handler, or forgetTemp (which then frees).
struct Entry {
    pid_t pid;
    std::unique_ptr<char[]> path;
};

constexpr size_t kSlots = 1024;
std::atomic<Entry*> slots[kSlots];
std::mutex slotsMutex;   // ownTemp and forgetTemp; never the handler
std::atomic<int> stepsUnderWay{0};
std::atomic<bool> stopping{false};

// Async-signal-safe unless `free`: atomic exchanges, getpid and unlink only. A forked
// child removes only what it took into care itself, never its parent's files.
void removeOwned(bool free) {
    const pid_t me = ::getpid();
    for (std::atomic<Entry*>& slot : slots) {
        Entry* e = slot.exchange(nullptr);
        if (e && e->pid == me) ::unlink(e->path.get());
        if (free) delete e;
    }
}

void atExit() { removeOwned(true); }

void onStop(int sig) {
    const int saved = errno;
    // Another thread may be making a file in care right now: its step ends before the
    // removal (within a bound, should the stop have come on that very thread).
    stopping.store(true);
    for (int i = 0; i < 200 && stepsUnderWay.load() > 0; ++i) {
        const timespec pause{0, 1000000};
        ::nanosleep(&pause, nullptr);
    }
    removeOwned(false);
    // The handler was reset on entry: the signal, blocked until the handler returns,
    // then ends the process as it would have without it.
    ::raise(sig);
    errno = saved;
}

// SIGINT and SIGTERM end the process through the removal, unless the program handles
// or ignores them itself; so does exit().
void installOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (int sig : {SIGINT, SIGTERM}) {
            struct sigaction now {};
            if (::sigaction(sig, nullptr, &now) != 0 || (now.sa_flags & SA_SIGINFO) || now.sa_handler != SIG_DFL)
                continue;
            struct sigaction stop {};
            stop.sa_handler = onStop;
            sigemptyset(&stop.sa_mask);
            stop.sa_flags = SA_RESETHAND;
            ::sigaction(sig, &stop, nullptr);
        }
        std::atexit(atExit);
    });
}

std::string base36(unsigned long v, int width) {
    static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string s(static_cast<size_t>(width), '0');
    for (int i = width - 1; i >= 0; --i) {
        s[static_cast<size_t>(i)] = digits[v % 36];
        v /= 36;
    }
    return s;
}

}  // namespace

void ownTemp(const std::string& path) {
    installOnce();
    auto e = std::make_unique<Entry>();
    e->pid = ::getpid();
    e->path = std::make_unique<char[]>(path.size() + 1);
    std::memcpy(e->path.get(), path.c_str(), path.size() + 1);
    std::lock_guard<std::mutex> lock(slotsMutex);
    for (std::atomic<Entry*>& slot : slots) {
        Entry* empty = nullptr;
        if (slot.compare_exchange_strong(empty, e.get())) {
            e.release();
            return;
        }
    }
    // All slots taken: the file is not removed at a signal, only by a later sweep.
}

TempStep::TempStep() {
    stepsUnderWay.fetch_add(1);
    if (!stopping.load()) return;
    // The process is ending: nothing more may appear; the signal ends this thread too.
    stepsUnderWay.fetch_sub(1);
    for (;;) ::pause();
}

TempStep::~TempStep() { stepsUnderWay.fetch_sub(1); }

void forgetTemp(const std::string& path) {
    std::lock_guard<std::mutex> lock(slotsMutex);
    for (std::atomic<Entry*>& slot : slots) {
        Entry* e = slot.load();
        if (!e || path != e->path.get()) continue;
        if (slot.compare_exchange_strong(e, nullptr)) delete e;
        return;
    }
}

void discardTemp(const std::string& path) {
    ::unlink(path.c_str());
    forgetTemp(path);
}

OwnedTemp::OwnedTemp(std::string path) : path_(std::move(path)) {
    if (!path_.empty()) ownTemp(path_);
}

OwnedTemp OwnedTemp::adopt(std::string path) {
    OwnedTemp t;
    t.path_ = std::move(path);
    return t;
}

OwnedTemp::~OwnedTemp() { discard(); }

OwnedTemp::OwnedTemp(OwnedTemp&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }

OwnedTemp& OwnedTemp::operator=(OwnedTemp&& other) noexcept {
    if (this != &other) {
        discard();
        path_ = std::move(other.path_);
        other.path_.clear();
    }
    return *this;
}

void OwnedTemp::discard() {
    if (path_.empty()) return;
    discardTemp(path_);
    path_.clear();
}

void OwnedTemp::release() {
    if (path_.empty()) return;
    forgetTemp(path_);
    path_.clear();
}

std::string workFileName(const std::string& folder) {
    static std::atomic<unsigned> counter{0};
    const std::string owner = base36(static_cast<unsigned long>(::getpid()), 5);
    for (int attempt = 0; attempt < 99; ++attempt) {
        std::string path = folder + "~" + owner + base36(counter++ % (36 * 36), 2) + ".tmp";
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT) return path;
    }
    return {};
}

long workFileOwner(const std::string& name) {
    if (name.size() != 12 || name[0] != '~' || name.compare(8, 4, ".tmp") != 0) return 0;
    long pid = 0;
    for (size_t i = 1; i < 8; ++i) {
        const char c = name[i];
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'Z' ? c - 'A' + 10 : -1;
        if (digit < 0) return 0;
        if (i < 6) pid = pid * 36 + digit;
    }
    return pid;
}

bool processRuns(long pid) {
    if (pid <= 0) return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace dbf
