// Writing a file under a temporary name in its own folder and putting it in place once
// complete, so that a failed write never leaves a half-written file under that name,
// nor touches the one already there. The temporary file is in the care of the
// temporary files' owner (dbf/temp_files.h); what stopped runs left in the folder goes
// when the next one starts there.
#pragma once

#include <filesystem>
#include <string>

namespace workbook {

class AtomicFile {
 public:
  // Creates the temporary file; throws Error (Spanish, naming `target`).
  explicit AtomicFile(const std::filesystem::path& target);
  ~AtomicFile();  // removes the temporary file unless committed
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  const std::filesystem::path& tempPath() const { return temp_; }
  // The temporary file, open for reading and writing until the object goes.
  int fd() const { return fd_; }
  const std::filesystem::path& target() const { return target_; }
  // Flushes the temporary file to disk and renames it over the target, whose
  // permissions it keeps.
  void commit();
  // Flushes it and gives it the name `name` (in the same folder) only if no file has
  // that name yet, in one step; false, the temporary file kept, when one has.
  bool commitAsNew(const std::filesystem::path& name);

 private:
  std::filesystem::path target_;
  std::filesystem::path temp_;
  int fd_ = -1;
  bool done_ = false;
};

}  // namespace workbook
