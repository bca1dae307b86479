// LibreOffice headless as the tests' independent reader of workbooks, shared by every
// test that starts it. Many at once make soffice abort, so the tests take turns from a
// small pool of lock files in the folder $VAK_SOFFICE_LOCKS (set for every test by the
// build); a conversion whose soffice dies by a signal is tried once more, and a second
// death fails with soffice's output. Nothing is ever retried for what a file holds.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace soffice_test {

struct Finished {
    int status = 0;        // as waitpid gives it
    std::string output;    // stdout and stderr
    bool exited(int code) const { return WIFEXITED(status) && WEXITSTATUS(status) == code; }
};

// Runs argv (no shell) and waits for it.
inline Finished runCapturing(const std::vector<std::string>& argv) {
    Finished f;
    int pipefd[2];
    if (::pipe(pipefd) != 0) return {-1, "pipe failed"};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipefd[1], 1);
        ::dup2(pipefd[1], 2);
        ::close(pipefd[0]);
        ::close(pipefd[1]);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(pipefd[1]);
    char buf[4096];
    ssize_t n;
    while ((n = ::read(pipefd[0], buf, sizeof buf)) > 0) f.output.append(buf, static_cast<size_t>(n));
    ::close(pipefd[0]);
    ::waitpid(pid, &f.status, 0);
    return f;
}

// One place of the pool, held until destroyed; none when the variable is not set.
class Turn {
public:
    static constexpr int kPlaces = 2;
    Turn() {
        const char* dir = std::getenv("VAK_SOFFICE_LOCKS");
        if (!dir || !*dir) return;
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        for (;;) {
            for (int i = 0; i < kPlaces; ++i) {
                const std::string lock = std::string(dir) + "/place" + std::to_string(i);
                fd_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
                if (fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
                if (fd_ >= 0) ::close(fd_);
                fd_ = -1;
            }
            ::usleep(50000);
        }
    }
    ~Turn() {
        if (fd_ >= 0) ::close(fd_);
    }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

private:
    int fd_ = -1;
};

// soffice itself died: by a signal, or its launcher reporting one ("Fatal exception:
// Signal 6", exit status 128 + the signal).
inline bool diedBySignal(const Finished& f) {
    return WIFSIGNALED(f.status) || (WIFEXITED(f.status) && WEXITSTATUS(f.status) > 128) ||
           f.output.find("Fatal exception: Signal") != std::string::npos;
}

// Tokens: comma, double quote, UTF-8, from row 1, default columns, default language,
// quote text off, detect numbers, values as shown, formulas off, no BOM, every sheet to
// its own file.
inline constexpr const char* kEverySheetAsShown =
    "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,false,false,-1";

// Converts `files` into `outDir` with the given filter (by default one csv per sheet, as
// shown, UTF-8), with a private profile. False when soffice is missing or fails;
// `output` then says why.
inline bool convertToCsv(const std::vector<std::string>& files, const std::string& outDir, std::string* output,
                         const std::string& filter = kEverySheetAsShown) {
    std::filesystem::create_directories(outDir);
    std::vector<std::string> argv = {"soffice", "-env:UserInstallation=file://" + outDir + "/profile", "--headless",
                                     "--norestore", "--convert-to", filter, "--outdir", outDir};
    argv.insert(argv.end(), files.begin(), files.end());
    Turn turn;
    Finished f = runCapturing(argv);
    std::string said = f.output;
    if (diedBySignal(f)) {
        f = runCapturing(argv);
        said += "\n--- segundo intento ---\n" + f.output;
    }
    if (output) *output = said;
    return f.exited(0) && !diedBySignal(f);
}

}  // namespace soffice_test
