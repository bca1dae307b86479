#include "workbook/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "dbf/error.h"
#include "workbook/error.h"

namespace workbook {

AtomicFile::AtomicFile(const std::filesystem::path& target) : target_(target) {
  std::filesystem::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  // Created with the usual permissions, which the system cuts by the process's umask
  // as it creates the file; nothing here reads or changes that umask.
  // A name left by an earlier process of the same number is passed over.
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0;; ++attempt) {
    const std::string name =
        "." + target.filename().string() + "." + std::to_string(::getpid()) + "_" + std::to_string(counter++);
    const std::filesystem::path candidate = dir / name;
    int fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      temp_ = candidate;
      return;
    }
    int err = errno;
    if (err != EEXIST || attempt == 100)
      throw Error("No se pudo guardar el archivo " + target.string() + ": " + dbf::systemReason(err));
  }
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
  if (std::rename(temp_.c_str(), target_.c_str()) != 0) {
    int err = errno;
    throw Error("No se pudo guardar el archivo " + target_.string() + ": " + dbf::systemReason(err));
  }
  done_ = true;
}

}  // namespace workbook
