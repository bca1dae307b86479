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

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string_view>

#include "dbf/error.h"
#include "dbf/temp_files.h"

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
    // A rewrite keeps the permissions of the file it replaces, whatever the umask.
    struct stat old;
    const bool replacing = ::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    for (int attempt = 0; attempt < 100000; ++attempt) {
        std::string name = siblingTempName(path);
        TempStep step;
        int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode));
        if (fd >= 0) {
            ownTemp(name);
            if (replacing && ::fchmod(fd, old.st_mode & 0777) != 0) {
                const int err = errno;
                ::close(fd);
                discardTemp(name);
                throw Error(ErrorCode::Io, path, "No se pudieron dar al archivo nuevo los permisos del anterior: " +
                                                     systemReason(err));
            }
            return {fd, name};
        }
        if (errno != EEXIST) break;
    }
    throw Error(ErrorCode::Io, path, std::string("No se pudo guardar el archivo: ") + systemReason(errno));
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

bool digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// The process id a leftover's name carries, or 0: a file beside its target; what libzip
// writes beside such a file before renaming it (six letters or digits added after a
// dot); the hidden form of workbooks of earlier versions (".<target>.<pid>_<n>"); with
// `workFiles`, a work file of the temporary folder.
long leftoverWriter(const std::string& name, bool workFiles) {
    if (workFiles)
        if (long pid = workFileOwner(name)) return pid;
    std::string_view base = name;
    if (base.size() > 7 && base[base.size() - 7] == '.') {
        bool letters = true;
        for (char c : base.substr(base.size() - 6)) letters = letters && std::isalnum(static_cast<unsigned char>(c));
        if (letters) base.remove_suffix(7);
    }
    if (long pid = tempWriter(std::string(base))) return pid;
    const size_t dot = base.rfind('.');
    if (base.size() < 2 || base[0] != '.' || dot == std::string_view::npos || dot < 2) return 0;
    const std::string_view tail = base.substr(dot + 1);
    const size_t under = tail.find('_');
    if (under == std::string_view::npos || !digits(tail.substr(0, under)) || !digits(tail.substr(under + 1))) return 0;
    return std::strtol(std::string(tail.substr(0, under)).c_str(), nullptr, 10);
}

bool plainName(const std::string& s) { return !s.empty() && s.find('/') == std::string::npos && s != "." && s != ".."; }

// Where a note's target lies: a name in the note's folder, or an absolute path.
bool soundTarget(const std::string& to) {
    if (plainName(to)) return true;
    if (to.empty() || to[0] != '/' || to.find("/../") != std::string::npos || to.find("/./") != std::string::npos)
        return false;
    return plainName(nameOf(to));
}

// A move a note may name: a temporary file of its target in the note's folder, renamed
// over the target; or, without one, a target to remove.
bool soundMove(const Move& m) {
    if (!soundTarget(m.to)) return false;
    if (m.from.empty()) return true;
    const std::string stem = nameOf(m.to) + ".~";
    return plainName(m.from) && m.from.size() > stem.size() && m.from.compare(0, stem.size(), stem) == 0 &&
           tempWriter(m.from) != 0;
}

// A note that removes files or reaches into another folder is followed only when this
// user wrote it: one planted by someone else could otherwise take files they cannot.
bool onlyForItsWriter(const std::vector<Move>& moves) {
    for (const Move& m : moves)
        if (m.from.empty() || m.to[0] == '/') return true;
    return false;
}

std::string targetPath(const std::string& folder, const std::string& to) { return to[0] == '/' ? to : folder + "/" + to; }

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

bool isNote(const std::string& name) {
    const size_t suffix = std::strlen(kNoteSuffix);
    return name.size() > suffix && name.compare(name.size() - suffix, suffix, kNoteSuffix) == 0;
}

// Stale temporary files of the folder whose names start with `prefix` (any when empty),
// and the notes of replacements whose writers are gone.
int sweep(const std::string& folder, const std::string& prefix, bool workFiles) {
    DIR* d = ::opendir(folder.c_str());
    if (!d) return 0;
    std::vector<std::string> stale;
    bool notes = false;
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        notes = notes || isNote(name);
        if (!prefix.empty() && (name.size() <= prefix.size() || ::strncasecmp(name.c_str(), prefix.c_str(), prefix.size()) != 0))
            continue;
        long pid = leftoverWriter(name, workFiles);
        if (pid != 0 && !processRuns(pid)) stale.push_back(name);
    }
    ::closedir(d);
    if (stale.empty() && !notes) return 0;
    // The notes are read only after the writers of those files are known to be gone: a
    // note such a writer made is there by now. A note whose writer is gone is finished
    // (its lock tells); the files a note names stay for it, finished or not.
    std::vector<std::string> named;
    if ((d = ::opendir(folder.c_str()))) {
        std::vector<std::string> found;
        while (dirent* e = ::readdir(d))
            if (isNote(e->d_name)) found.push_back(folder + "/" + e->d_name);
        ::closedir(d);
        for (const std::string& note : found) {
            int fd = ::open(note.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0) continue;
            for (const Move& m : readNote(fd)) named.push_back(m.from);
            ::close(fd);
            try {
                finishReplace(note);
            } catch (const Error&) {
                // Said by whoever opens the table it belongs to; a sweep only tidies.
            }
        }
    }
    int removed = 0;
    for (const std::string& name : stale)
        if (std::find(named.begin(), named.end(), name) == named.end() && ::unlink((folder + "/" + name).c_str()) == 0)
            ++removed;
    return removed;
}

}  // namespace

int removeStaleTemps(const std::string& path) { return sweep(folderOf(path), nameOf(path) + ".~", false); }

int removeStaleTempsIn(const std::string& folder) { return sweep(folder, "", false); }

int removeStaleWorkFiles(const std::string& folder) { return sweep(folder, "", true); }

std::string replaceNoteOf(const std::string& tablePath) { return tablePath + kNoteSuffix; }

void replaceTogether(const std::vector<Move>& moves, const std::string& note, bool& committed) {
    const std::string folder = folderOf(note);
    for (const Move& m : moves) {
        if (m.from.empty()) continue;
        int fd = ::open(m.from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        bool flushed = fd >= 0 && ::fsync(fd) == 0;
        const int err = errno;
        if (fd >= 0) ::close(fd);
        if (!flushed) throw Error(ErrorCode::Io, m.from, std::string("No se pudo grabar en disco: ") + systemReason(err));
    }
    std::string text = std::string(kNoteMark) + "\n";
    std::vector<std::string> folders = {folder};
    for (const Move& m : moves) {
        const std::string to = folderOf(m.to) == folder ? nameOf(m.to)
                                                        : std::filesystem::absolute(m.to).lexically_normal().string();
        Move named{m.from.empty() ? std::string() : nameOf(m.from), to};
        if ((!m.from.empty() && folderOf(m.from) != folder) || !soundMove(named))
            throw Error(ErrorCode::Io, m.to, "Reemplazo de archivos no válido");
        text += named.from + "\t" + named.to + "\n";
        if (std::find(folders.begin(), folders.end(), folderOf(m.to)) == folders.end()) folders.push_back(folderOf(m.to));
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
        // From the note on, the new files belong to it: a stop must leave them for the
        // next run to put in place, never remove them.
        for (const Move& m : moves)
            if (!m.from.empty()) forgetTemp(m.from);
        durableRename(t.fd, t.path, note);
        placed = committed = true;
        for (const Move& m : moves)
            if (!m.from.empty() && ::rename(m.from.c_str(), m.to.c_str()) != 0)
                throw Error(ErrorCode::Io, m.to, std::string("No se pudo reemplazar el archivo: ") + systemReason(errno));
        for (const Move& m : moves)
            if (m.from.empty() && ::unlink(m.to.c_str()) != 0 && errno != ENOENT)
                throw Error(ErrorCode::Io, m.to, std::string("No se pudo borrar el archivo: ") + systemReason(errno));
        for (const std::string& f : folders) syncFolder(f + "/");
        ::unlink(note.c_str());
    } catch (...) {
        // A note in place means the new files are complete: the next open finishes them.
        if (!placed) discardTemp(t.path);
        ::close(t.fd);
        throw;
    }
    ::close(t.fd);
}

bool finishReplace(const std::string& note) {
    int fd = ::open(note.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    // A table named as long as allowed can have no note: its name would be longer still.
    if (fd < 0 && (errno == ENOENT || errno == ENAMETOOLONG)) return false;
    if (fd < 0)
        throw Error(ErrorCode::Io, note,
                    std::string("La tabla tiene un reemplazo sin terminar que no se puede completar: ") + systemReason(errno));
    bool done = false;
    struct stat mine, now;
    // Whoever holds the lock is its writer, or another process finishing it.
    if (lockNote(fd) && ::fstat(fd, &mine) == 0 && ::stat(note.c_str(), &now) == 0 && mine.st_ino == now.st_ino &&
        mine.st_dev == now.st_dev) {
        const std::string folder = folderOf(note);
        const std::vector<Move> moves = readNote(fd);
        if (onlyForItsWriter(moves) && mine.st_uid != ::geteuid()) {
            ::close(fd);
            return false;
        }
        std::vector<std::string> folders = {folder};
        for (const Move& m : moves) {
            const std::string to = targetPath(folder, m.to);
            if (std::find(folders.begin(), folders.end(), folderOf(to)) == folders.end()) folders.push_back(folderOf(to));
            if (m.from.empty()) continue;
            std::string from = folder + "/" + m.from;
            if (::rename(from.c_str(), to.c_str()) != 0 && errno != ENOENT) {
                const int err = errno;
                ::close(fd);
                throw Error(ErrorCode::Io, to, std::string("No se pudo terminar un reemplazo interrumpido: ") + systemReason(err));
            }
        }
        for (const Move& m : moves) {
            const std::string to = targetPath(folder, m.to);
            if (m.from.empty() && ::unlink(to.c_str()) != 0 && errno != ENOENT) {
                const int err = errno;
                ::close(fd);
                throw Error(ErrorCode::Io, to, std::string("No se pudo terminar un reemplazo interrumpido: ") + systemReason(err));
            }
        }
        for (const std::string& f : folders) syncFolder(f + "/");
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
    {
        TempStep step;
        if (::rename(from.c_str(), to.c_str()) != 0)
            throw Error(ErrorCode::Io, to, std::string("No se pudo reemplazar el archivo: ") + systemReason(errno));
        forgetTemp(from);
    }
    syncFolder(to);
}

void durableRename(const std::string& from, const std::string& to) {
    const int fd = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw Error(ErrorCode::Io, from, std::string("No se pudo guardar el archivo: ") + systemReason(errno));
    try {
        durableRename(fd, from, to);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
}

bool durablePublishNew(int fd, const std::string& from, const std::string& to) {
    if (::fsync(fd) != 0)
        throw Error(ErrorCode::Io, from, std::string("No se pudo grabar en disco: ") + systemReason(errno));
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno == EEXIST) return false;
        // A file system without that kind of rename still makes links, which never replace.
        if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            throw Error(ErrorCode::Io, to, std::string("No se pudo guardar el archivo: ") + systemReason(errno));
        if (::link(from.c_str(), to.c_str()) != 0) {
            if (errno == EEXIST) return false;
            throw Error(ErrorCode::Io, to, std::string("No se pudo guardar el archivo: ") + systemReason(errno));
        }
        ::unlink(from.c_str());
    }
    forgetTemp(from);
    syncFolder(to);
    return true;
}

}  // namespace dbf
