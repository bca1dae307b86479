// Deflate of a large part on several threads: the text goes in chunks, each deflated on
// its own and ended on a byte boundary (a sync flush), so that the chunks one after the
// other are one deflate stream; the CRC-32s of the chunks are combined in their order.
// Chunks fall where the writer puts them, never where a thread happens to be, so the
// bytes do not depend on how many threads there are.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace workbook {

// The level every part of a package is deflated at.
constexpr int kDeflateLevel = 3;

// `text` deflated alone (raw deflate): ended by a sync flush, or as the final block of
// the stream when `last`.
std::string deflateChunk(std::string_view text, int level, bool last);

// CRC-32 of `text`, and the CRC-32 of two texts one after the other from theirs.
std::uint32_t crc32Of(std::string_view text);
std::uint32_t crc32Joined(std::uint32_t first, std::uint32_t second, std::uint64_t secondLength);

// Whole parts, each deflated into a final deflate stream of its own (a large one in
// chunks, as the row writer's rows), several at once on the threads a table scan may
// take: each one's deflated bytes and its CRC-32, in order.
struct DeflatedPart {
  std::string bytes;
  std::uint32_t crc = 0;
};
std::vector<DeflatedPart> deflateParts(const std::vector<std::string_view>& texts, int level);
// The same whole, one after the other on this thread with one deflate state, and the
// bytes libzip makes of a part it deflates itself (its memory level): for parts too few
// to be worth threads.
std::vector<DeflatedPart> deflatePartsInTurn(const std::vector<std::string_view>& texts, int level);

class Compressor;

// The body of a part, deflated chunk by chunk into a file as it is written.
class ParallelDeflate {
 public:
  // Deflated chunks go to `out` in order; `failure` is the message when `out` cannot be
  // written. Threads: as many as a table scan may take (dbf::scanThreadLimit).
  ParallelDeflate(std::FILE* out, int level, std::string failure);
  ~ParallelDeflate();
  ParallelDeflate(const ParallelDeflate&) = delete;
  ParallelDeflate& operator=(const ParallelDeflate&) = delete;

  // A chunk of text, deflated on the threads.
  void add(std::string text);
  // A chunk that `make` writes on the threads (into an empty string), then deflated there;
  // its place in the stream is where it was added. An exception of `make` comes out of
  // this add(), a later one or finish(), after the chunks before it were written.
  void add(std::function<void(std::string&)> make);
  // Every chunk added so far written to the file (the stream stays open for more).
  void finish();

  std::uint32_t crc() const { return crc_; }
  std::uint64_t size() const { return size_; }         // bytes before deflating
  std::uint64_t deflated() const { return written_; }  // bytes in the file

 private:
  struct Job {
    std::function<void(std::string&)> make;
    std::string text, out;
    std::uint64_t length = 0;  // of the text, which goes once deflated
    std::uint32_t crc = 0;
    bool done = false;
    std::exception_ptr error;
  };

  void submit(std::unique_ptr<Job> job);
  void run(Job& job, Compressor& c, std::string& scratch);
  // Writes the finished chunks at the front; waits for them while more than `keep` are open.
  void drain(std::size_t keep);
  void work();

  std::FILE* out_;
  int level_;
  std::string failure_;
  std::uint32_t crc_ = 0;
  std::uint64_t size_ = 0, written_ = 0;

  std::mutex m_;
  std::condition_variable todo_, finished_;
  std::deque<std::unique_ptr<Job>> open_;  // in stream order, not yet written
  std::deque<Job*> queue_;                 // not yet taken by a thread
  bool stopping_ = false;
  std::size_t window_ = 1;
  std::vector<std::thread> threads_;
  std::vector<std::string> spare_;   // deflated chunks' buffers, written out
  std::unique_ptr<Compressor> own_;  // without threads: the chunks are deflated here
  std::string ownScratch_;
};

}  // namespace workbook
