#include "workbook/opener.h"

#include <fcntl.h>
#include <time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace workbook {
namespace {

// Full path of `program` along PATH, looked up before forking so that the
// child only calls async-signal-safe functions.
std::string findProgram(const std::string& program) {
  if (program.find('/') != std::string::npos) return access(program.c_str(), X_OK) == 0 ? program : std::string();
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    std::string full = (dir.empty() ? std::string(".") : dir) + "/" + program;
    if (access(full.c_str(), X_OK) == 0) return full;
    start = end + 1;
  }
  return {};
}

}  // namespace

bool DesktopOpener::open(const std::string& path) {
  std::string exe = findProgram(program_);
  if (exe.empty() || path.empty()) return false;
  // An absolute path cannot be taken for an option of the opener.
  std::error_code ec;
  std::string target = std::filesystem::absolute(path, ec).string();
  if (ec) return false;
  std::vector<char*> argv = {exe.data(), target.data(), nullptr};
  const long limitMs = static_cast<long>(limit_.count());

  // What the middle process tells: the opener's verdict, then an exec failure's errno.
  int pipefd[2];
  if (pipe2(pipefd, O_CLOEXEC) != 0) return false;
  pid_t child = fork();
  if (child < 0) {
    close(pipefd[0]);
    close(pipefd[1]);
    return false;
  }
  if (child == 0) {
    // The middle process starts the opener and waits for it up to the limit; an opener
    // still running then is left to init, so nothing is left as a zombie here. Only
    // async-signal-safe calls from here on.
    close(pipefd[0]);
    pid_t grand = fork();
    if (grand == 0) {
      setsid();
      int devnull = ::open("/dev/null", O_RDWR);
      if (devnull >= 0) {
        dup2(devnull, 0);
        dup2(devnull, 1);
        dup2(devnull, 2);
      }
      execv(exe.c_str(), argv.data());
      int err = errno;
      ssize_t ignored = write(pipefd[1], &err, sizeof err);
      (void)ignored;
      _exit(127);
    }
    if (grand < 0) _exit(1);
    timespec start{}, now{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
      int status = 0;
      pid_t got = waitpid(grand, &status, WNOHANG);
      if (got == grand) _exit(WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1);
      if (got < 0 && errno != EINTR) _exit(1);
      clock_gettime(CLOCK_MONOTONIC, &now);
      const long spent = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
      if (spent >= limitMs) _exit(0);
      timespec pause{0, 20 * 1000 * 1000};
      nanosleep(&pause, nullptr);
    }
  }
  close(pipefd[1]);
  int status = 0;
  for (;;) {
    pid_t got = waitpid(child, &status, idle_ ? WNOHANG : 0);
    if (got == child) break;
    if (got < 0 && errno != EINTR) {
      close(pipefd[0]);
      return false;
    }
    if (got == 0) {
      idle_();
      timespec pause{0, 10 * 1000 * 1000};
      nanosleep(&pause, nullptr);
    }
  }
  int err = 0;
  ssize_t n;
  do {
    n = read(pipefd[0], &err, sizeof err);
  } while (n < 0 && errno == EINTR);
  close(pipefd[0]);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 && n == 0;
}

}  // namespace workbook
