// Kills the process at a chosen write or rename, to test what a crash at that moment
// leaves on disk, and makes writes into a folder fail as on a full disk. The test binary
// itself provides pwrite, write, fwrite, rename, renameat2 and link, so the code linked
// into it (and the libraries it loads, such as libzip) goes through them; they pass every
// call on until a countdown or a full folder is set.
#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace crash {

// Pwrite: pwrite. Rename: any step that puts a file under a name (rename, renameat2, link).
enum class Call { Pwrite, Rename };

// The process dies (SIGKILL) just before its n-th call of the kind from now on (n >= 1).
void dieBefore(Call call, int n);
// How many calls of the kind were made since the process started.
int calls(Call call);

// From now on every write into a file whose path starts with `prefix` (a folder, or a
// folder and the start of file names) fails with ENOSPC, as on a full disk; an empty
// prefix ends it.
void diskFullUnder(const std::string& prefix);

// SIGINT and SIGTERM, when the shell that runs the tests ignores them, end the process
// again, as they do for a user. Call it before any temporary file is made: the owner of
// temporary files leaves an ignored signal ignored.
void letStopsThrough();

// Runs `work` in a child process that dies before its n-th call of the kind; true when it
// died there, false when the work ended first.
inline bool killedAt(Call call, int n, const std::function<void()>& work) {
    pid_t pid = ::fork();
    if (pid == 0) {
        dieBefore(call, n);
        work();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFSIGNALED(status);
}

}  // namespace crash
