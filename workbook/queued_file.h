// A temporary file written on a thread of its own: the writer hands it chunks in order
// and goes on with its rows while the system takes them.
#pragma once

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace workbook {

class QueuedFile {
 public:
  // `failure`: the message when the file cannot be written.
  QueuedFile(std::FILE* file, std::string failure);
  ~QueuedFile();  // what it holds is dropped
  QueuedFile(const QueuedFile&) = delete;
  QueuedFile& operator=(const QueuedFile&) = delete;

  // Waits while several chunks are not yet written. Throws Error when a write failed.
  void write(std::string chunk);
  // An empty string with the storage of a chunk written, for the next one.
  std::string spare();
  // Every chunk written and flushed; throws Error when one could not be.
  void finish();

 private:
  void run();

  std::FILE* file_;
  std::string failure_;
  std::mutex m_;
  std::condition_variable changed_;
  std::deque<std::string> queue_;
  std::vector<std::string> spare_;
  bool busy_ = false, stopping_ = false, failed_ = false;
  std::thread thread_;
};

}  // namespace workbook
