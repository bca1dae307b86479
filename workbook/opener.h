// Opening a saved file with the desktop's own program, behind an interface
// that tests replace with a recorder.
#pragma once

#include <string>

namespace workbook {

class Opener {
 public:
  virtual ~Opener() = default;
  // True when the program was started.
  virtual bool open(const std::string& path) = 0;
};

// Runs `xdg-open` (or `program`) with the path as its single argument: no
// shell, the path never passes through a command line. Does not wait for the
// program that xdg-open starts.
class DesktopOpener : public Opener {
 public:
  explicit DesktopOpener(std::string program = "xdg-open") : program_(std::move(program)) {}
  bool open(const std::string& path) override;

 private:
  std::string program_;
};

}  // namespace workbook
