/*
 * Turns text into raw deflate data and its CRC-32, on one or several threads. A Compressor is
 * reset before each chunk, so no chunk depends on another and they can be deflated in any order.
 * deflateParts joins the results once its threads have ended. ParallelDeflate writes as it goes:
 * submit puts a job in open_, in stream order, and in queue_ for the threads, and drain writes
 * from the front of open_. The lock m_ covers the queues, the spare buffers and the threads' done
 * flags; the running CRC and sizes are touched by the calling thread alone.
 */
#include "workbook/deflate.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <new>

#include "dbf/scan.h"
#include "workbook/error.h"

namespace workbook {

// One deflate state, reset for each chunk rather than made anew.
class Compressor {
 public:
  // Negative window bits ask zlib for raw deflate, without the zlib header and trailer.
  explicit Compressor(int level, int memLevel = 8) {
    if (deflateInit2(&z_, level, Z_DEFLATED, -15, memLevel, Z_DEFAULT_STRATEGY) != Z_OK) throw std::bad_alloc();
  }
  ~Compressor() { deflateEnd(&z_); }
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;

  void run(std::string_view text, bool last, std::string& out) {
    deflateReset(&z_);
    out.resize(deflateBound(&z_, text.size()) + 64);
    z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    std::size_t produced = 0;
    std::string_view left = text;
    // A sync flush ends the chunk on a byte boundary without closing the stream, so that another
    // chunk can follow it directly.
    const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
      // zlib counts in 32 bits: a chunk larger than that goes in pieces.
      const std::size_t in = std::min<std::size_t>(left.size(), std::numeric_limits<uInt>::max());
      z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(left.data()));
      z_.avail_in = static_cast<uInt>(in);
      const bool all = in == left.size();
      for (;;) {
        if (out.size() - produced < 64) out.resize(out.size() * 2);
        const std::size_t room = std::min<std::size_t>(out.size() - produced, std::numeric_limits<uInt>::max());
        z_.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
        z_.avail_out = static_cast<uInt>(room);
        const int r = deflate(&z_, all ? flush : Z_NO_FLUSH);
        produced += room - z_.avail_out;
        if (r == Z_STREAM_ERROR) throw std::bad_alloc();
        if (r == Z_STREAM_END) break;
        // Done with this input once zlib left room in the output.
        if (z_.avail_out != 0 && z_.avail_in == 0) break;
      }
      left.remove_prefix(in);
      if (all) break;
    }
    out.resize(produced);
  }

 private:
  z_stream z_{};
};

namespace {

// A limit of 0 means the machine's own count, which may itself be unknown and 0, hence the 1.
unsigned deflateThreads() {
  unsigned n = dbf::scanThreadLimit();
  if (n == 0) n = std::max(1u, std::thread::hardware_concurrency());
  return std::min(n, 64u);
}

}  // namespace

std::string deflateChunk(std::string_view text, int level, bool last) {
  Compressor c(level);
  std::string out;
  c.run(text, last, out);
  return out;
}

std::vector<DeflatedPart> deflateParts(const std::vector<std::string_view>& texts, int level) {
  // A large part goes in chunks of its own: each one but its last ended on a byte
  // boundary, the chunks one deflate stream, their CRC-32s joined.
  constexpr std::size_t kChunk = 256 << 10;
  struct Chunk {
    std::size_t part;
    std::string_view text;
    bool last;
    std::string bytes;
    std::uint32_t crc = 0;
  };
  std::vector<Chunk> chunks;
  for (std::size_t p = 0; p < texts.size(); ++p) {
    std::string_view t = texts[p];
    // An empty text still goes through once, so its part gets a closed stream. A text of 600 KiB
    // gives chunks of 256, 256 and 88, the third marked last.
    do {
      const std::string_view piece = t.substr(0, kChunk);
      t.remove_prefix(piece.size());
      chunks.push_back({p, piece, t.empty(), {}});
    } while (!t.empty());
  }
  std::atomic<std::size_t> next{0};
  std::exception_ptr failure;
  std::mutex m;
  auto work = [&] {
    try {
      Compressor c(level);
      // The counter hands each index to one thread, which alone writes that chunk, so the chunks
      // need no lock.
      for (std::size_t i; (i = next++) < chunks.size();) {
        c.run(chunks[i].text, chunks[i].last, chunks[i].bytes);
        chunks[i].crc = crc32Of(chunks[i].text);
      }
    } catch (...) {
      std::lock_guard<std::mutex> l(m);
      // An exception leaving a thread would end the process, so it is kept and rethrown after the
      // joins.
      failure = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  const std::size_t n = std::min<std::size_t>(deflateThreads(), chunks.size());
  // Starts at 1 because the calling thread also works; if a thread cannot be started, the others
  // take its share through the counter.
  for (std::size_t t = 1; t < n; ++t) {
    try {
      threads.emplace_back(work);
    } catch (const std::system_error&) {
      break;
    }
  }
  work();
  for (std::thread& t : threads) t.join();
  if (failure) std::rethrow_exception(failure);
  std::vector<DeflatedPart> out(texts.size());
  for (const Chunk& c : chunks) {
    out[c.part].bytes += c.bytes;
    // Chunks were listed part by part, so appending keeps their order; the CRC starts from 0, that
    // of an empty text.
    out[c.part].crc = crc32Joined(out[c.part].crc, c.crc, c.text.size());
  }
  return out;
}

std::vector<DeflatedPart> deflatePartsInTurn(const std::vector<std::string_view>& texts, int level) {
  Compressor c(level, MAX_MEM_LEVEL);
  std::vector<DeflatedPart> out(texts.size());
  for (std::size_t p = 0; p < texts.size(); ++p) {
    c.run(texts[p], true, out[p].bytes);
    out[p].crc = crc32Of(texts[p]);
  }
  return out;
}

std::uint32_t crc32Of(std::string_view text) {
  uLong crc = crc32(0, nullptr, 0);
  while (!text.empty()) {
    const std::size_t n = std::min<std::size_t>(text.size(), std::numeric_limits<uInt>::max());
    crc = crc32(crc, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(n));
    text.remove_prefix(n);
  }
  return static_cast<std::uint32_t>(crc);
}

std::uint32_t crc32Joined(std::uint32_t first, std::uint32_t second, std::uint64_t secondLength) {
  return static_cast<std::uint32_t>(crc32_combine64(first, second, static_cast<z_off64_t>(secondLength)));
}

ParallelDeflate::ParallelDeflate(std::FILE* out, int level, std::string failure)
    : out_(out), level_(level), failure_(std::move(failure)) {
  const unsigned n = deflateThreads();
  // A few chunks beyond the threads' own wait written, so that none of them idles.
  window_ = n == 1 ? 0 : 2 * static_cast<std::size_t>(n);
  for (unsigned i = 0; n > 1 && i < n; ++i) {
    try {
      threads_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      break;  // fewer threads, same bytes
    }
  }
  if (threads_.empty()) window_ = 0;
}

// Chunks not yet written are dropped, so finish() must come first. Threads end the chunk in hand,
// and the joins come before the jobs they point to are destroyed.
ParallelDeflate::~ParallelDeflate() {
  {
    std::lock_guard<std::mutex> l(m_);
    stopping_ = true;
    queue_.clear();
  }
  todo_.notify_all();
  for (std::thread& t : threads_) t.join();
}

// A chunk made (when it is made here) and deflated, in buffers kept from chunk to chunk,
// so that large sheets do not take fresh memory for each.
void ParallelDeflate::run(Job& job, Compressor& c, std::string& scratch) {
  std::string* text = &job.text;
  if (job.make) {
    scratch.clear();
    job.make(scratch);
    text = &scratch;
  }
  job.crc = crc32Of(*text);
  job.length = text->size();
  // Never marked last: the final block has to be appended by whoever completes the stream.
  c.run(*text, false, job.out);
  // The swap gives the memory back, which clear() would not.
  std::string().swap(job.text);
}

void ParallelDeflate::work() {
  std::unique_ptr<Compressor> c;
  std::string scratch;
  for (;;) {
    Job* job;
    {
      std::unique_lock<std::mutex> l(m_);
      todo_.wait(l, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      job = queue_.front();
      queue_.pop_front();
      if (!spare_.empty()) {
        job->out = std::move(spare_.back());
        spare_.pop_back();
      }
    }
    try {
      // Made inside the try, so that a failure to make it is reported through the job.
      if (!c) c = std::make_unique<Compressor>(level_);
      run(*job, *c, scratch);
    } catch (...) {
      job->error = std::current_exception();
    }
    {
      std::lock_guard<std::mutex> l(m_);
      // Set under the lock, so drain cannot miss the wake-up between its check and its wait. Once
      // the lock is released drain may destroy the job.
      job->done = true;
    }
    finished_.notify_all();
  }
}

void ParallelDeflate::add(std::string text) {
  if (text.empty()) return;
  auto job = std::make_unique<Job>();
  job->text = std::move(text);
  submit(std::move(job));
}

// `make` may run later and on another thread, so what it refers to has to live until then.
void ParallelDeflate::add(std::function<void(std::string&)> make) {
  auto job = std::make_unique<Job>();
  job->make = std::move(make);
  submit(std::move(job));
}

void ParallelDeflate::submit(std::unique_ptr<Job> job) {
  if (threads_.empty()) {
    // One thread: the chunk is made and deflated here, at its turn.
    if (!own_) own_ = std::make_unique<Compressor>(level_);
    if (!spare_.empty()) {
      job->out = std::move(spare_.back());
      spare_.pop_back();
    }
    run(*job, *own_, ownScratch_);
    job->done = true;
    std::lock_guard<std::mutex> l(m_);
    open_.push_back(std::move(job));
  } else {
    {
      std::lock_guard<std::mutex> l(m_);
      queue_.push_back(job.get());
      open_.push_back(std::move(job));
    }
    todo_.notify_one();
  }
  drain(window_);
}

void ParallelDeflate::drain(std::size_t keep) {
  for (;;) {
    std::unique_ptr<Job> job;
    {
      std::unique_lock<std::mutex> l(m_);
      if (open_.empty()) return;
      // Only the front may be written. With four threads keep is 8: an unfinished front is left
      // alone until a ninth chunk is open, then waited for, which bounds the memory in use.
      if (!open_.front()->done) {
        if (open_.size() <= keep) return;
        finished_.wait(l, [this] { return open_.front()->done; });
      }
      job = std::move(open_.front());
      open_.pop_front();
    }
    if (job->error) std::rethrow_exception(job->error);
    if (!job->out.empty() && std::fwrite(job->out.data(), 1, job->out.size(), out_) != job->out.size())
      throw Error(failure_);
    crc_ = crc32Joined(crc_, job->crc, job->length);
    size_ += job->length;
    written_ += job->out.size();
    std::lock_guard<std::mutex> l(m_);
    if (spare_.size() <= window_) spare_.push_back(std::move(job->out));
  }
}

void ParallelDeflate::finish() {
  drain(0);
  // Flushed here so that a write error still held back by stdio's buffering is reported.
  if (std::fflush(out_) != 0) throw Error(failure_);
}

}  // namespace workbook
