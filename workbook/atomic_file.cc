#include "workbook/atomic_file.h"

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
  fd_ = made.fd;
  temp_ = made.path;
}

AtomicFile::~AtomicFile() {
  ::close(fd_);
  if (!done_) dbf::discardTemp(temp_.string());
}

void AtomicFile::commit() {
  asWorkbookError([&] { dbf::durableRename(fd_, temp_.string(), target_.string()); });
  done_ = true;
}

bool AtomicFile::commitAsNew(const std::filesystem::path& name) {
  done_ = asWorkbookError([&] { return dbf::durablePublishNew(fd_, temp_.string(), name.string()); });
  return done_;
}

}  // namespace workbook
