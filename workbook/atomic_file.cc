#include "workbook/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include "dbf/error.h"
#include "dbf/files.h"
#include "dbf/temp_files.h"
#include "workbook/error.h"

namespace workbook {
namespace {

// The engine's errors say the file and the reason in Spanish already.
template <class F>
auto asWorkbookError(F&& f) {
  try {
    return f();
  } catch (const dbf::Error& e) {
    throw Error(e.what());
  }
}

}  // namespace

AtomicFile::AtomicFile(const std::filesystem::path& target) : target_(target) {
  std::filesystem::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  dbf::removeStaleTempsIn(dir.string());
  // The usual permissions for a new file, which the system cuts by the process's umask
  // as it creates it; nothing here reads or changes that umask.
  dbf::TempFile made = asWorkbookError([&] { return dbf::createSiblingTemp(target.string(), 0666); });
  ::close(made.fd);
  temp_ = made.path;
}

AtomicFile::~AtomicFile() {
  if (!done_) dbf::discardTemp(temp_.string());
}

void AtomicFile::commit() {
  asWorkbookError([&] { dbf::durableRename(temp_.string(), target_.string()); });
  done_ = true;
}

bool AtomicFile::commitAsNew(const std::filesystem::path& name) {
  int fd = ::open(temp_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw Error("No se pudo guardar el archivo " + name.string() + ": " + dbf::systemReason(errno));
  bool placed = false;
  try {
    placed = asWorkbookError([&] { return dbf::durablePublishNew(fd, temp_.string(), name.string()); });
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
  done_ = placed;
  return placed;
}

}  // namespace workbook
