#include "dbf/tests/crash_points.h"

#include <dlfcn.h>

#include <atomic>
#include <csignal>
#include <cstdio>

namespace crash {
namespace {

std::atomic<int> countdown[2] = {0, 0};
std::atomic<int> made[2] = {0, 0};

void before(Call call) {
    int i = static_cast<int>(call);
    ++made[i];
    if (countdown[i].load() > 0 && --countdown[i] == 0) ::raise(SIGKILL);
}

}  // namespace

void dieBefore(Call call, int n) { countdown[static_cast<int>(call)] = n; }
int calls(Call call) { return made[static_cast<int>(call)]; }

}  // namespace crash

extern "C" ssize_t pwrite(int fd, const void* buf, size_t n, off_t offset) {
    using Real = ssize_t (*)(int, const void*, size_t, off_t);
    static Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "pwrite"));
    crash::before(crash::Call::Pwrite);
    return real(fd, buf, n, offset);
}

extern "C" int rename(const char* from, const char* to) noexcept {
    using Real = int (*)(const char*, const char*);
    static Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "rename"));
    crash::before(crash::Call::Rename);
    return real(from, to);
}
