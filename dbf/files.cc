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
    throw Error(ErrorCode::Io, path, std::string("No se pudo crear el archivo temporal: ") + systemReason(errno));
}

namespace {

constexpr const char* kNoteMark = "VAKREPLACE1";
constexpr const char* kNoteSuffix = ".~replace";
constexpr off_t kNoteLock = 0;

std::string folderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

std::string nameOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void syncFolder(const std::string& path) {
    int dfd = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

bool lockNote(int fd) {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = kNoteLock;
    fl.l_len = 1;
    for (;;) {
        if (::fcntl(fd, F_OFD_SETLK, &fl) == 0) return true;
        if (errno != EINTR) return false;
    }
}

// The process id in a temporary file name "<target>.~<pid>_<n>", or 0.
long tempWriter(const std::string& name) {
    size_t at = name.rfind(".~");
    if (at == std::string::npos) return 0;
    const char* p = name.c_str() + at + 2;
    char* end = nullptr;
    long pid = std::strtol(p, &end, 10);
    if (end == p || *end != '_' || pid <= 0) return 0;
    const char* n = end + 1;
    if (*n == '\0') return 0;
    for (; *n; ++n)
        if (*n < '0' || *n > '9') return 0;
    return pid;
}

bool running(long pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH; }

// A move a note may name: a temporary file of its target, both in the note's folder.
bool soundMove(const Move& m) {
    return !m.to.empty() && m.from.size() > m.to.size() + 2 && m.from.find('/') == std::string::npos &&
           m.to.find('/') == std::string::npos && m.from.compare(0, m.to.size() + 2, m.to + ".~") == 0 &&
           tempWriter(m.from) != 0;
}

// The moves a note names (file names in its folder); empty when it is not a whole note.
std::vector<Move> readNote(int fd) {
    std::string text;
    char buf[4096];
    ssize_t r;
    off_t at = 0;
    while ((r = ::pread(fd, buf, sizeof buf, at)) > 0 && text.size() < 65536) {
        text.append(buf, static_cast<size_t>(r));
        at += r;
    }
    std::vector<Move> moves;
    size_t pos = 0;
    auto line = [&](std::string& out) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) return false;
        out = text.substr(pos, nl - pos);
        pos = nl + 1;
        return true;
    };
    std::string l;
    if (!line(l) || l != kNoteMark) return {};
    while (line(l)) {
        if (l == "end") return moves;
        size_t tab = l.find('\t');
        if (tab == std::string::npos) return {};
        Move m{l.substr(0, tab), l.substr(tab + 1)};
        if (!soundMove(m)) return {};
        moves.push_back(std::move(m));
    }
    return {};
}

// The notes of a folder and the temporary files they name.
std::vector<std::pair<std::string, std::vector<Move>>> notesIn(const std::string& folder) {
    std::vector<std::pair<std::string, std::vector<Move>>> out;
    DIR* d = ::opendir(folder.c_str());
    if (!d) return out;
    std::vector<std::string> names;
    const size_t suffix = std::strlen(kNoteSuffix);
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name.size() > suffix && name.compare(name.size() - suffix, suffix, kNoteSuffix) == 0) names.push_back(name);
    }
    ::closedir(d);
    for (const std::string& name : names) {
        int fd = ::open((folder + "/" + name).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        out.emplace_back(folder + "/" + name, readNote(fd));
        ::close(fd);
    }
    return out;
}

// Stale temporary files of the folder whose names start with `prefix` (any when empty).
int sweep(const std::string& folder, const std::string& prefix) {
    DIR* d = ::opendir(folder.c_str());
    if (!d) return 0;
    std::vector<std::string> stale;
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (!prefix.empty() && (name.size() <= prefix.size() || ::strncasecmp(name.c_str(), prefix.c_str(), prefix.size()) != 0))
            continue;
        long pid = tempWriter(name);
        if (pid != 0 && !running(pid)) stale.push_back(name);
    }
    ::closedir(d);
    if (stale.empty()) return 0;
    // The notes are read only after their writers are known to be gone: a note such a
    // writer made is there by now, and no other will name its files.
    auto notes = notesIn(folder);
    int removed = 0;
    for (const std::string& name : stale) {
        bool named = false;
        for (const auto& [note, moves] : notes)
            for (const Move& m : moves)
                if (m.from == name) {
                    named = true;
                    finishReplace(note);
                }
        if (!named && ::unlink((folder + "/" + name).c_str()) == 0) ++removed;
    }
    return removed;
}

}  // namespace

int removeStaleTemps(const std::string& path) { return sweep(folderOf(path), nameOf(path) + ".~"); }

int removeStaleTempsIn(const std::string& folder) { return sweep(folder, ""); }

std::string replaceNoteOf(const std::string& tablePath) { return tablePath + kNoteSuffix; }

void replaceTogether(const std::vector<Move>& moves, const std::string& note, bool& committed) {
    const std::string folder = folderOf(note);
    for (const Move& m : moves) {
        int fd = ::open(m.from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        bool flushed = fd >= 0 && ::fsync(fd) == 0;
        if (fd >= 0) ::close(fd);
        if (!flushed) throw Error(ErrorCode::Io, m.from, std::string("No se pudo grabar en disco: ") + systemReason(errno));
    }
    std::string text = std::string(kNoteMark) + "\n";
    for (const Move& m : moves) {
        Move named{nameOf(m.from), nameOf(m.to)};
        if (folderOf(m.from) != folder || folderOf(m.to) != folder || !soundMove(named))
            throw Error(ErrorCode::Io, m.to, "Reemplazo de archivos no válido");
        text += named.from + "\t" + named.to + "\n";
    }
    text += "end\n";
    // The note is locked before it can be seen, and stays locked until it is removed: the
    // lock tells others its writer still runs.
    TempFile t = createSiblingTemp(note);
    bool placed = false;
    try {
        if (!lockNote(t.fd)) throw Error(ErrorCode::Io, note, std::string("No se pudo bloquear la nota de reemplazo: ") + systemReason(errno));
        if (::pwrite(t.fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size()))
            throw Error(ErrorCode::Io, note, std::string("No se pudo grabar la nota de reemplazo: ") + systemReason(errno));
        durableRename(t.fd, t.path, note);
        placed = committed = true;
        for (const Move& m : moves)
            if (::rename(m.from.c_str(), m.to.c_str()) != 0)
                throw Error(ErrorCode::Io, m.to, std::string("No se pudo reemplazar el archivo: ") + systemReason(errno));
        syncFolder(note);
        ::unlink(note.c_str());
    } catch (...) {
        // A note in place means the new files are complete: the next open finishes them.
        if (!placed) ::unlink(t.path.c_str());
        ::close(t.fd);
        throw;
    }
    ::close(t.fd);
}

bool finishReplace(const std::string& note) {
    int fd = ::open(note.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) return false;
    if (fd < 0)
        throw Error(ErrorCode::Io, note,
                    std::string("La tabla tiene un reemplazo sin terminar que no se puede completar: ") + systemReason(errno));
    bool done = false;
    struct stat mine, now;
    // Whoever holds the lock is its writer, or another process finishing it.
    if (lockNote(fd) && ::fstat(fd, &mine) == 0 && ::stat(note.c_str(), &now) == 0 && mine.st_ino == now.st_ino &&
        mine.st_dev == now.st_dev) {
        const std::string folder = folderOf(note);
        for (const Move& m : readNote(fd)) {
            std::string from = folder + "/" + m.from, to = folder + "/" + m.to;
            if (::rename(from.c_str(), to.c_str()) != 0 && errno != ENOENT) {
                ::close(fd);
                throw Error(ErrorCode::Io, to, std::string("No se pudo terminar un reemplazo interrumpido: ") + systemReason(errno));
            }
        }
        syncFolder(note);
        ::unlink(note.c_str());
        syncFolder(note);
        done = true;
    }
    ::close(fd);
    return done;
}

void durableRename(int fd, const std::string& from, const std::string& to) {
    if (::fsync(fd) != 0)
        throw Error(ErrorCode::Io, from, std::string("No se pudo grabar en disco: ") + systemReason(errno));
    if (::rename(from.c_str(), to.c_str()) != 0)
        throw Error(ErrorCode::Io, to, std::string("No se pudo reemplazar el archivo: ") + systemReason(errno));
    size_t slash = to.find_last_of('/');
    std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : to.substr(0, slash));
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

}  // namespace dbf
