/*
 * Reads the parts of a zip package into memory and writes a new package through libzip. Both ends
 * of the writing side are callback sources: ChainSource feeds a part from its pieces, and FdTarget
 * takes the finished archive into the caller's descriptor. Adding a part only registers its
 * source; libzip pulls the data when ZipWriter::close runs, so files named in the pieces have to
 * stay open until then. Ownership passes to libzip step by step, and from then on its free command
 * is what deletes a source.
 */
#include "workbook/package.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "dbf/error.h"
#include "workbook/atomic_file.h"
#include "workbook/error.h"

namespace workbook {
namespace {

// A template is a few hundred kilobytes; anything this large is not one.
constexpr std::uint64_t kMaxPackageBytes = 256ull << 20;

// What every source here answers alike: its error, its end, the commands it takes, and
// a refusal of any other.
template <class Source>
zip_int64_t commonAnswer(Source* self, void* data, zip_uint64_t len, zip_source_cmd_t cmd, zip_int64_t supports) {
  // A refused command leaves its code in the source's error, which libzip then fetches with
  // ZIP_SOURCE_ERROR. After ZIP_SOURCE_FREE the object is gone, so nothing may touch self once
  // that case has run.
  switch (cmd) {
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&self->error, data, len);
    case ZIP_SOURCE_FREE:
      delete self;
      return 0;
    case ZIP_SOURCE_SUPPORTS:
      return supports;
    default:
      zip_error_set(&self->error, ZIP_ER_INVAL, 0);
      return -1;
  }
}

// A zip source that reads a list of pieces one after the other.
struct ChainSource {
  std::vector<Piece> pieces;
  // Pieces that are a deflate stream already: what it inflates to.
  bool deflated = false;
  // The CRC and the size go into the archive as the caller gave them; the stream is not inflated
  // to compare.
  std::uint32_t crc = 0;
  std::uint64_t inflatedSize = 0;
  std::size_t piece = 0;
  std::uint64_t offset = 0;  // within the current piece
  zip_error_t error;

  ChainSource() { zip_error_init(&error); }
  ~ChainSource() { zip_error_fini(&error); }

  // Flushes first because both fstat and the pread in read() go through the descriptor, where
  // bytes still in the stdio buffer do not show. Text counts once per repetition: 20 bytes 1000
  // times are 20000.
  std::uint64_t size(const Piece& p) {
    if (!p.file) return p.text.size() * p.times;
    std::fflush(p.file);
    struct stat st;
    return ::fstat(::fileno(p.file), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  }

  // Fills the buffer across the borders between pieces and, unless a read fails, returns fewer
  // bytes than asked only when the pieces run out, zero being the end. The pair of piece and
  // offset keeps the place between calls.
  zip_int64_t read(char* out, zip_uint64_t len) {
    zip_uint64_t done = 0;
    while (done < len && piece < pieces.size()) {
      Piece& p = pieces[piece];
      if (p.file) {
        // pread takes its own offset, so the stream position of whoever writes the file does not
        // move.
        ssize_t n = ::pread(::fileno(p.file), out + done, len - done, static_cast<off_t>(offset));
        if (n < 0) {
          zip_error_set(&error, ZIP_ER_READ, errno);
          return -1;
        }
        if (n == 0) {
          ++piece;
          offset = 0;
          continue;
        }
        offset += static_cast<std::uint64_t>(n);
        done += static_cast<zip_uint64_t>(n);
        continue;
      }
      std::uint64_t total = p.text.size() * p.times;
      // An empty text or zero repetitions give a total of 0, so such a piece is passed over here
      // and adds nothing.
      if (offset >= total) {
        ++piece;
        offset = 0;
        continue;
      }
      std::size_t at = p.text.size() == 0 ? 0 : static_cast<std::size_t>(offset % p.text.size());
      // The copy stops at the end of one repetition: with a text of 5 bytes three times over,
      // offset 7 starts at byte 2 and takes 3 at most.
      std::size_t n = std::min<std::uint64_t>(p.text.size() - at, len - done);
      std::memcpy(out + done, p.text.data() + at, n);
      offset += n;
      done += n;
    }
    return static_cast<zip_int64_t>(done);
  }

  static zip_int64_t callback(void* user, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto* self = static_cast<ChainSource*>(user);
    switch (cmd) {
      case ZIP_SOURCE_OPEN:
        self->piece = 0;
        self->offset = 0;
        return 0;
      case ZIP_SOURCE_READ:
        return self->read(static_cast<char*>(data), len);
      case ZIP_SOURCE_CLOSE:
        return 0;
      case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        std::uint64_t total = 0;
        for (const Piece& p : self->pieces) total += self->size(p);
        st->size = total;
        st->mtime = std::time(nullptr);
        st->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
        if (self->deflated) {
          // libzip copies data that says it is deflated as it is.
          st->comp_size = total;
          st->size = self->inflatedSize;
          st->crc = self->crc;
          st->comp_method = ZIP_CM_DEFLATE;
          st->valid |= ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD;
        }
        return sizeof(*st);
      }
      default:
        return commonAnswer(self, data, len, cmd,
                            zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                           ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1));
    }
  }
};

}  // namespace

std::map<std::string, std::string> readPackage(const std::filesystem::path& path) {
  const std::string shown = path.string();
  int code = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_RDONLY, &code);
  if (!za) {
    if (code == ZIP_ER_NOENT) throw Error("No existe el archivo " + shown);
    if (code == ZIP_ER_OPEN || code == ZIP_ER_READ) {
      throw Error("No se pudo leer el archivo " + shown + ": " + dbf::systemReason(errno));
    }
    throw Error("El archivo " + shown + " está dañado o no es un libro de Excel (.xlsx o .xltx)");
  }
  std::map<std::string, std::string> parts;
  std::uint64_t total = 0;
  zip_int64_t n = zip_get_num_entries(za, 0);
  try {
    for (zip_int64_t i = 0; i < n; ++i) {
      zip_stat_t st;
      if (zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) {
        throw Error("El archivo " + shown + " está dañado: no se puede leer su contenido");
      }
      std::string name = st.name;
      if (name.empty() || name.back() == '/') continue;
      total += st.size;
      // The limit applies to the inflated sizes of all parts together, and is tested before memory
      // for this part is taken.
      if (total > kMaxPackageBytes) throw Error("El archivo " + shown + " es demasiado grande para ser una plantilla");
      zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
      if (!f) throw Error("El archivo " + shown + " está dañado: no se puede leer " + name);
      std::string data(st.size, '\0');
      zip_int64_t got = zip_fread(f, data.data(), st.size);
      zip_fclose(f);
      if (got < 0 || static_cast<zip_uint64_t>(got) != st.size) {
        throw Error("El archivo " + shown + " está dañado: no se puede leer " + name);
      }
      // Should a name occur twice, emplace keeps the first entry.
      parts.emplace(std::move(name), std::move(data));
    }
  } catch (...) {
    // An error must not leave the archive open; discarding closes it without writing anything
    // back.
    zip_discard(za);
    throw;
  }
  zip_discard(za);
  return parts;
}

namespace {

// libzip's own texts are English; its error number says enough to whoever looks into it.
std::string zipReason(int code) { return "error interno del formato zip número " + std::to_string(code); }

// The archive's own file: an open descriptor written in place, so that the zip lands in
// the file the caller flushes and publishes, with no file of libzip's own beside it.
// Writes are gathered and go out in large pieces.
struct FdTarget {
  int fd;
  std::uint64_t at = 0;       // where the next write goes
  std::string pending;        // written from `pendingAt` on, not yet in the file
  std::uint64_t pendingAt = 0;
  std::uint64_t written = 0;  // the end of what was written
  std::uint64_t readAt = 0;
  zip_error_t error;

  explicit FdTarget(int f) : fd(f) { zip_error_init(&error); }
  ~FdTarget() { zip_error_fini(&error); }

  static constexpr std::size_t kGather = 1 << 20;

  zip_int64_t fail(int code) {
    zip_error_set(&error, code, errno);
    return -1;
  }

  // Writes the gathered bytes at pendingAt and goes on after a short write. On failure the error
  // is set for libzip and pending stays whole; it is cleared only once everything is in the file.
  bool flush() {
    std::size_t done = 0;
    while (done < pending.size()) {
      ssize_t n = ::pwrite(fd, pending.data() + done, pending.size() - done, static_cast<off_t>(pendingAt + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // A pwrite that returns 0 sets no errno, so one is supplied for the message.
        if (n == 0) errno = EIO;
        fail(ZIP_ER_WRITE);
        return false;
      }
      done += static_cast<std::size_t>(n);
    }
    pending.clear();
    return true;
  }

  // A write inside the gathered bytes patches them in memory, one exactly at their end is
  // appended, and for any other place the gathered bytes go out first and gathering starts anew.
  // With bytes 100 to 149 gathered, a write of 10 at 100 is patched, one at 150 is appended and
  // one at 40 flushes.
  zip_int64_t write(const void* data, zip_uint64_t len) {
    const char* bytes = static_cast<const char*>(data);
    const std::uint64_t gatheredEnd = pendingAt + pending.size();
    // A header put right after its data lands in what is gathered still.
    if (at >= pendingAt && at + len <= gatheredEnd) {
      std::memcpy(pending.data() + (at - pendingAt), bytes, len);
    } else {
      if (at != gatheredEnd && !flush()) return -1;
      if (pending.empty()) pendingAt = at;
      pending.append(bytes, len);
    }
    at += len;
    // The end does not move back when libzip returns to patch a header.
    written = std::max(written, at);
    if (pending.size() >= kGather && !flush()) return -1;
    return static_cast<zip_int64_t>(len);
  }

  // fstat sees only what has reached the file, so the gathered bytes go out first.
  zip_int64_t fileSize() {
    if (!flush()) return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0) return fail(ZIP_ER_READ);
    return st.st_size;
  }

  static zip_int64_t callback(void* user, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto* self = static_cast<FdTarget*>(user);
    switch (cmd) {
      case ZIP_SOURCE_OPEN:
        self->readAt = 0;
        return 0;
      case ZIP_SOURCE_READ: {
        if (!self->flush()) return -1;
        ssize_t n;
        do n = ::pread(self->fd, data, len, static_cast<off_t>(self->readAt));
        while (n < 0 && errno == EINTR);
        if (n < 0) return self->fail(ZIP_ER_READ);
        self->readAt += static_cast<std::uint64_t>(n);
        return n;
      }
      case ZIP_SOURCE_CLOSE:
        return 0;
      case ZIP_SOURCE_SEEK:
      case ZIP_SOURCE_SEEK_WRITE: {
        const bool reading = cmd == ZIP_SOURCE_SEEK;
        zip_int64_t size = reading ? self->fileSize() : static_cast<zip_int64_t>(self->written);
        if (size < 0) return -1;
        std::uint64_t& pos = reading ? self->readAt : self->at;
        zip_int64_t to = zip_source_seek_compute_offset(pos, static_cast<zip_uint64_t>(size), data, len, &self->error);
        if (to < 0) return -1;
        pos = static_cast<std::uint64_t>(to);
        return 0;
      }
      case ZIP_SOURCE_TELL:
        return static_cast<zip_int64_t>(self->readAt);
      case ZIP_SOURCE_TELL_WRITE:
        return static_cast<zip_int64_t>(self->at);
      case ZIP_SOURCE_STAT: {
        zip_int64_t size = self->fileSize();
        if (size < 0) return -1;
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->size = static_cast<zip_uint64_t>(size);
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(*st);
      }
      case ZIP_SOURCE_WRITE:
        return self->write(data, len);
      case ZIP_SOURCE_COMMIT_WRITE:
        // Puts the last gathered bytes in the file; syncing and closing the descriptor stay with
        // the caller.
        return self->flush() ? 0 : -1;
      // Both start from an empty file: the archive is always written whole.
      case ZIP_SOURCE_BEGIN_WRITE:
      case ZIP_SOURCE_ROLLBACK_WRITE:
        self->pending.clear();
        self->at = self->pendingAt = self->written = 0;
        // Without the cut, a shorter archive would keep the tail of the old content behind it.
        if (::ftruncate(self->fd, 0) != 0) return self->fail(ZIP_ER_WRITE);
        return 0;
      default:
        // Removing is refused too: an archive with no parts is nothing to publish.
        return commonAnswer(self, data, len, cmd, ZIP_SOURCE_SUPPORTS_WRITABLE);
    }
  }
};

}  // namespace

// za is null before the opening has succeeded and again after close has, so the destructor
// discards only an archive that was not finished.
struct ZipWriter::Archive {
  zip_t* za = nullptr;
};

// Each failure frees what is not yet handed over: the target while no source holds it, the source
// while no archive holds it. Freeing the source deletes the target through the callback. The
// destructor does not run when a constructor throws, so nothing may be left for it.
ZipWriter::ZipWriter(int fd, int level) : archive_(std::make_unique<Archive>()), level_(level) {
  zip_error_t err;
  zip_error_init(&err);
  auto* target = new FdTarget(fd);
  zip_source_t* src = zip_source_function_create(&FdTarget::callback, target, &err);
  if (!src) {
    delete target;
  } else if (!(archive_->za = zip_open_from_source(src, ZIP_CREATE | ZIP_TRUNCATE, &err))) {
    zip_source_free(src);
  }
  if (!archive_->za) {
    const int sys = zip_error_system_type(&err) == ZIP_ET_SYS ? zip_error_code_system(&err) : 0;
    const std::string why = sys ? dbf::systemReason(sys) : zipReason(zip_error_code_zip(&err));
    zip_error_fini(&err);
    throw Error("No se pudo preparar el libro: " + why);
  }
  zip_error_fini(&err);
}

ZipWriter::~ZipWriter() {
  if (archive_->za) zip_discard(archive_->za);
}

void ZipWriter::add(const std::string& name, std::string data) {
  std::vector<Piece> pieces(1);
  pieces[0].text = std::move(data);
  add(name, std::move(pieces));
}

namespace {

// The source is the archive's from here on, also when adding it fails.
zip_int64_t addChain(zip_t* za, const std::string& name, ChainSource* chain) {
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src = zip_source_function_create(&ChainSource::callback, chain, &err);
  zip_error_fini(&err);
  if (!src) {
    // No source exists yet to send the free command, so the chain is deleted by hand. Further down
    // zip_source_free does it, and a second delete there would free it twice.
    delete chain;
    throw Error("No se pudo preparar la parte " + name + " del libro");
  }
  zip_int64_t idx = zip_file_add(za, name.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
  if (idx < 0) {
    zip_source_free(src);
    throw Error("No se pudo agregar la parte " + name + " del libro");
  }
  return idx;
}

}  // namespace

void ZipWriter::add(const std::string& name, std::vector<Piece> pieces) {
  auto* chain = new ChainSource;
  chain->pieces = std::move(pieces);
  const zip_int64_t idx = addChain(archive_->za, name, chain);
  // addDeflated has no such call: its stat answer already names deflate as the method.
  zip_set_file_compression(archive_->za, static_cast<zip_uint64_t>(idx), ZIP_CM_DEFLATE,
                           static_cast<zip_uint32_t>(level_));
}

void ZipWriter::addDeflated(const std::string& name, std::vector<Piece> pieces, std::uint32_t crc,
                            std::uint64_t size) {
  auto* chain = new ChainSource;
  chain->pieces = std::move(pieces);
  chain->deflated = true;
  chain->crc = crc;
  chain->inflatedSize = size;
  addChain(archive_->za, name, chain);
}

void ZipWriter::close(const std::string& display) {
  if (zip_close(archive_->za) != 0) {
    zip_error_t* e = zip_get_error(archive_->za);
    int sys = zip_error_system_type(e) == ZIP_ET_SYS ? zip_error_code_system(e) : 0;
    std::string why = sys ? dbf::systemReason(sys) : zipReason(zip_error_code_zip(e));
    throw Error("No se pudo guardar el archivo " + display + ": " + why);
  }
  // zip_close has freed the archive, so the pointer is cleared to keep the destructor off it. No
  // part can be added from here on.
  archive_->za = nullptr;
}

}  // namespace workbook
