// Loaded into a command by a test (LD_PRELOAD): the process stops itself (SIGSTOP) the
// first time it opens an existing work file of a folder named Temp, so that the test can
// stop the command right then, as a user would with Ctrl-C or kill.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>

#include <atomic>
#include <cstdarg>
#include <cstring>

namespace {

std::atomic<bool> stopped{false};

int stopAfter(int fd, const char* path, int flags) {
    if (fd >= 0 && !(flags & O_CREAT) && std::strstr(path, "/Temp/~") && !stopped.exchange(true)) ::raise(SIGSTOP);
    return fd;
}

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? static_cast<mode_t>(va_arg(args, int)) : 0;
    va_end(args);
    static const auto next = reinterpret_cast<int (*)(const char*, int, ...)>(::dlsym(RTLD_NEXT, "open"));
    return stopAfter(next(path, flags, mode), path, flags);
}

// The same call under its other name (off_t is 64 bits either way here).
extern "C" int open64(const char* path, int flags, ...) __attribute__((alias("open")));
