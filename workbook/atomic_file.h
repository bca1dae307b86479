// Writing a file under a temporary name in its own folder and renaming it
// over the final name once complete, so that a failed write never leaves a
// half-written file under that name, nor touches the one already there.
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
  const std::filesystem::path& target() const { return target_; }
  // Flushes the temporary file to disk and renames it over the target.
  void commit();

 private:
  std::filesystem::path target_;
  std::filesystem::path temp_;
  bool done_ = false;
};

}  // namespace workbook
