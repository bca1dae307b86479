#include "dbf/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <vector>
#include <cerrno>
#include <cstring>
#include <strings.h>

#include "dbf/error.h"

namespace dbf {

std::optional<std::string> findNoCase(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) return path;
    size_t slash = path.find_last_of('/');
    std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    DIR* d = ::opendir(dir.c_str());
    if (!d) return std::nullopt;
    std::optional<std::string> found;
    while (dirent* e = ::readdir(d)) {
        if (::strcasecmp(e->d_name, name.c_str()) == 0) {
            found = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + e->d_name;
            break;
        }
    }
    ::closedir(d);
    return found;
}

std::string siblingTempName(const std::string& path) {
    static std::atomic<unsigned> counter{0};
    return path + ".~" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
}

TempFile createSiblingTemp(const std::string& path, int mode) {
    for (int attempt = 0; attempt < 100000; ++attempt) {
        std::string name = siblingTempName(path);
        int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode));
        if (fd >= 0) return {fd, name};
        if (errno != EEXIST) break;
    }
    throw Error(ErrorCode::Io, path, std::string("No se pudo crear el archivo temporal: ") + std::strerror(errno));
}

int removeStaleTemps(const std::string& path) {
    size_t slash = path.find_last_of('/');
    std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    std::string prefix = (slash == std::string::npos ? path : path.substr(slash + 1)) + ".~";
    DIR* d = ::opendir(dir.c_str());
    if (!d) return 0;
    std::vector<std::string> stale;
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name.size() <= prefix.size() || ::strncasecmp(name.c_str(), prefix.c_str(), prefix.size()) != 0) continue;
        // name.~<pid>_<n>
        const char* p = name.c_str() + prefix.size();
        char* end = nullptr;
        long pid = std::strtol(p, &end, 10);
        if (end == p || *end != '_' || pid <= 0) continue;
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;   // still running, or not ours to judge
        stale.push_back(dir + "/" + name);
    }
    ::closedir(d);
    int removed = 0;
    for (const std::string& f : stale)
        if (::unlink(f.c_str()) == 0) ++removed;
    return removed;
}

void durableRename(int fd, const std::string& from, const std::string& to) {
    if (::fsync(fd) != 0)
        throw Error(ErrorCode::Io, from, std::string("No se pudo grabar en disco: ") + std::strerror(errno));
    if (::rename(from.c_str(), to.c_str()) != 0)
        throw Error(ErrorCode::Io, to, std::string("No se pudo reemplazar el archivo: ") + std::strerror(errno));
    size_t slash = to.find_last_of('/');
    std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : to.substr(0, slash));
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

}  // namespace dbf
