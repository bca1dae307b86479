// Opening a saved file or a folder with the desktop's own program, behind an interface
// that tests replace with a recorder.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace workbook {

class Opener {
 public:
  virtual ~Opener() = default;
  // True when the file was opened; false when it could not be.
  virtual bool open(const std::string& path) = 0;
};

// Runs `xdg-open` (or `program`) with the path as its single argument: no shell, the
// path never passes through a command line. It waits for the program's exit status up
// to `limit`: a status other than 0, a death by a signal or a program that cannot be
// started is a failure; a program still running at the limit has opened the file (it
// stays with the file, and nothing waits on it any longer). `idle`, when given, runs
// every few milliseconds while it waits, so a window can keep itself painted.
class DesktopOpener : public Opener {
 public:
  static constexpr std::chrono::milliseconds kLimit{5000};
  explicit DesktopOpener(std::string program = "xdg-open", std::chrono::milliseconds limit = kLimit,
                         std::function<void()> idle = {})
      : program_(std::move(program)), limit_(limit), idle_(std::move(idle)) {}
  bool open(const std::string& path) override;

 private:
  std::string program_;
  std::chrono::milliseconds limit_;
  std::function<void()> idle_;
};

}  // namespace workbook
