/*
 * Moves file writes off the caller's thread. write() queues a chunk, run() takes chunks from the
 * front in order on its own thread, and spare() hands their emptied strings back for reuse. One
 * mutex guards the queue and flags, and one condition variable wakes both sides.
 */
#include "workbook/queued_file.h"

#include "workbook/error.h"

namespace workbook {
namespace {

constexpr std::size_t kQueued = 8;

}  // namespace

// thread_ is the last member declared, so the mutex, queue and flags that run() uses exist before
// it starts.
QueuedFile::QueuedFile(std::FILE* file, std::string failure)
    : file_(file), failure_(std::move(failure)), thread_([this] { run(); }) {}

QueuedFile::~QueuedFile() {
  {
    std::lock_guard<std::mutex> l(m_);
    stopping_ = true;
    queue_.clear();
  }
  changed_.notify_all();
  thread_.join();
}

void QueuedFile::run() {
  std::unique_lock<std::mutex> l(m_);
  for (;;) {
    changed_.wait(l, [this] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    std::string chunk = std::move(queue_.front());
    queue_.pop_front();
    // Marks a chunk that has left the queue but is not written yet, so finish() does not take an
    // empty queue for completion.
    busy_ = true;
    l.unlock();
    // After a failure the remaining chunks are dropped unwritten, so the queue still drains and
    // finish() wakes to throw.
    const bool ok = failed_ || std::fwrite(chunk.data(), 1, chunk.size(), file_) == chunk.size();
    chunk.clear();
    l.lock();
    busy_ = false;
    if (!ok) failed_ = true;
    if (spare_.size() < kQueued) spare_.push_back(std::move(chunk));
    changed_.notify_all();
  }
}

void QueuedFile::write(std::string chunk) {
  std::unique_lock<std::mutex> l(m_);
  changed_.wait(l, [this] { return failed_ || queue_.size() < kQueued; });
  if (failed_) throw Error(failure_);
  queue_.push_back(std::move(chunk));
  changed_.notify_all();
}

std::string QueuedFile::spare() {
  std::lock_guard<std::mutex> l(m_);
  if (spare_.empty()) return {};
  std::string s = std::move(spare_.back());
  spare_.pop_back();
  return s;
}

void QueuedFile::finish() {
  std::unique_lock<std::mutex> l(m_);
  changed_.wait(l, [this] { return queue_.empty() && !busy_; });
  if (failed_ || std::fflush(file_) != 0) throw Error(failure_);
}

}  // namespace workbook
