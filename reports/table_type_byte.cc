/*
 * Rewrites the first byte of a table file in place according to a small table of pairs. FCerrar
 * and FAbrir pass mirrored pairs to switchFirstByte, which opens the file, checks its kind, reads
 * the byte and writes the partner of the first match.
 */
#include "reports/table_type_byte.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "dbf/error.h"

namespace reports {
namespace {

struct Switch {
    unsigned char from, to;
};

bool switchFirstByte(const std::string& path, const Switch (&table)[2]) {
    auto fail = [&](const char* what) {
        // Saved first, since building the message could change errno.
        int e = errno;
        return dbf::Error(e == ENOENT ? dbf::ErrorCode::NotFound : dbf::ErrorCode::Io, path,
                          std::string(what) + ": " + std::strerror(e));
    };
    // No link is followed and nothing but a plain file is written.
    int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) throw fail("No se puede abrir el archivo");
    // Closes the descriptor on every way out from here, the throws included.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st;
    if (::fstat(fd, &st) != 0) throw fail("No se puede leer el archivo");
    if (!S_ISREG(st.st_mode)) throw dbf::Error(dbf::ErrorCode::Damaged, path, "No es un archivo de tabla");
    unsigned char byte = 0;
    ssize_t n = ::pread(fd, &byte, 1, 0);
    if (n < 0) throw fail("No se puede leer el archivo");
    if (n == 0) return false;   // an empty file has no byte to switch
    for (const Switch& s : table) {
        if (byte != s.from) continue;
        // True is returned only after both the write and the fsync succeeded.
        if (::pwrite(fd, &s.to, 1, 0) != 1 || ::fsync(fd) != 0) throw fail("No se puede escribir el archivo");
        return true;
    }
    return false;
}

}  // namespace

// A second call finds 4 or '1', matches neither pair and returns false without writing.
bool FCerrar(const std::string& path) { return switchFirstByte(path, {{3, 4}, {'0', '1'}}); }

bool FAbrir(const std::string& path) { return switchFirstByte(path, {{4, 3}, {'1', '0'}}); }

}  // namespace reports
