#include "workbook/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "workbook/error.h"

namespace workbook {

std::string systemReason(int err) {
  switch (err) {
    case ENOSPC: return "no queda espacio en el disco";
    case EDQUOT: return "se agotó la cuota de disco";
    case EACCES: case EPERM: return "no hay permiso para escribir allí";
    case ENOENT: return "la carpeta no existe";
    case ENOTDIR: return "la ruta no es una carpeta";
    case EROFS: return "el disco es de solo lectura";
    case EFBIG: return "el archivo es demasiado grande";
    case EISDIR: return "ya existe una carpeta con ese nombre";
    case EIO: return "error de entrada/salida del disco";
    default: return std::strerror(err);
  }
}

AtomicFile::AtomicFile(const std::filesystem::path& target) : target_(target) {
  std::filesystem::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  std::string pattern = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
  int fd = ::mkstemp(pattern.data());
  if (fd < 0) {
    int err = errno;
    throw Error("No se pudo guardar el archivo " + target.string() + ": " + systemReason(err));
  }
  ::close(fd);
  temp_ = pattern;
}

AtomicFile::~AtomicFile() {
  if (!done_) {
    std::error_code ec;
    std::filesystem::remove(temp_, ec);
  }
}

void AtomicFile::commit() {
  int fd = ::open(temp_.c_str(), O_RDONLY);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
  // A new file gets the usual permissions, not mkstemp's owner-only ones.
  mode_t mask = ::umask(0);
  ::umask(mask);
  ::chmod(temp_.c_str(), 0666 & ~mask);
  if (std::rename(temp_.c_str(), target_.c_str()) != 0) {
    int err = errno;
    throw Error("No se pudo guardar el archivo " + target_.string() + ": " + systemReason(err));
  }
  done_ = true;
}

}  // namespace workbook
