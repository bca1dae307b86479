/*
 * Replaces the C library's write, rename and link calls for the whole test binary, so a test can
 * end the process just before a chosen call or make writes fail with ENOSPC. Each replacement
 * finds the next definition of its symbol, applies the counters, the full-folder check or both,
 * and then passes the call on. The settings are globals of the process: a child made by fork
 * starts with a copy, and its countdown does not touch the parent's.
 */
#include "dbf/tests/crash_points.h"

#include <dlfcn.h>
#include <fcntl.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace crash {
namespace {

std::atomic<int> countdown[2] = {0, 0};
std::atomic<int> made[2] = {0, 0};
std::atomic<bool> full{false};
std::mutex fullMutex;
std::string fullFolder;

void before(Call call) {
    int i = static_cast<int>(call);
    ++made[i];
    // With dieBefore(call, 3) the countdown goes 3, 2, 1: two calls pass and the third dies here,
    // before the real function runs. Zero means no countdown is set.
    if (countdown[i].load() > 0 && --countdown[i] == 0) ::raise(SIGKILL);
}

// Whether a write to the descriptor would go into the full folder.
bool intoFullFolder(int fd) {
    if (!full.load()) return false;
    char link[64], path[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    // readlink writes no terminator, so one byte of the buffer is kept free for it.
    ssize_t n = ::readlink(link, path, sizeof path - 1);
    if (n <= 0) return false;
    path[n] = '\0';
    std::lock_guard<std::mutex> lock(fullMutex);
    return !fullFolder.empty() && std::strncmp(path, fullFolder.c_str(), fullFolder.size()) == 0;
}

template <class F>
F real(const char* name) {
    // RTLD_NEXT skips this binary's own definition, which would otherwise call itself without end.
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

void dieBefore(Call call, int n) { countdown[static_cast<int>(call)] = n; }
int calls(Call call) { return made[static_cast<int>(call)]; }

void letStopsThrough() {
    for (int sig : {SIGINT, SIGTERM}) {
        // A handler the program set itself stays; only an ignored signal goes back to its default.
        struct sigaction now {};
        if (::sigaction(sig, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) std::signal(sig, SIG_DFL);
    }
}

void diskFullUnder(const std::string& prefix) {
    std::lock_guard<std::mutex> lock(fullMutex);
    fullFolder = prefix;
    full = !prefix.empty();
}

}  // namespace crash

extern "C" ssize_t pwrite(int fd, const void* buf, size_t n, off_t offset) {
    static auto next = crash::real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    crash::before(crash::Call::Pwrite);
    // The call has already been counted, so a pwrite refused for a full folder still moves a
    // countdown.
    if (n > 0 && crash::intoFullFolder(fd)) {
        errno = ENOSPC;
        return -1;
    }
    return next(fd, buf, n, offset);
}

extern "C" ssize_t write(int fd, const void* buf, size_t n) {
    static auto next = crash::real<ssize_t (*)(int, const void*, size_t)>("write");
    if (n > 0 && crash::intoFullFolder(fd)) {
        errno = ENOSPC;
        return -1;
    }
    return next(fd, buf, n);
}

extern "C" size_t fwrite(const void* buf, size_t size, size_t count, FILE* f) {
    static auto next = crash::real<size_t (*)(const void*, size_t, size_t, FILE*)>("fwrite");
    if (size > 0 && count > 0 && crash::intoFullFolder(::fileno(f))) {
        errno = ENOSPC;
        return 0;
    }
    return next(buf, size, count, f);
}

extern "C" int rename(const char* from, const char* to) noexcept {
    static auto next = crash::real<int (*)(const char*, const char*)>("rename");
    crash::before(crash::Call::Rename);
    return next(from, to);
}

extern "C" int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) noexcept {
    static auto next = crash::real<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
    crash::before(crash::Call::Rename);
    return next(fromDir, from, toDir, to, flags);
}

extern "C" int link(const char* from, const char* to) noexcept {
    static auto next = crash::real<int (*)(const char*, const char*)>("link");
    crash::before(crash::Call::Rename);
    return next(from, to);
}
