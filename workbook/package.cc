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

// A zip source that reads a list of pieces one after the other.
struct ChainSource {
  std::vector<Piece> pieces;
  // Pieces that are a deflate stream already: what it inflates to.
  bool deflated = false;
  std::uint32_t crc = 0;
  std::uint64_t inflatedSize = 0;
  std::size_t piece = 0;
  std::uint64_t offset = 0;  // within the current piece
  zip_error_t error;

  ChainSource() { zip_error_init(&error); }
  ~ChainSource() { zip_error_fini(&error); }

  std::uint64_t size(const Piece& p) {
    if (!p.file) return p.text.size() * p.times;
    std::fflush(p.file);
    struct stat st;
    return ::fstat(::fileno(p.file), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  }

  zip_int64_t read(char* out, zip_uint64_t len) {
    zip_uint64_t done = 0;
    while (done < len && piece < pieces.size()) {
      Piece& p = pieces[piece];
      if (p.file) {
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
      if (offset >= total) {
        ++piece;
        offset = 0;
        continue;
      }
      std::size_t at = p.text.size() == 0 ? 0 : static_cast<std::size_t>(offset % p.text.size());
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
      case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&self->error, data, len);
      case ZIP_SOURCE_FREE:
        delete self;
        return 0;
      case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
      default:
        zip_error_set(&self->error, ZIP_ER_INVAL, 0);
        return -1;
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
      if (total > kMaxPackageBytes) throw Error("El archivo " + shown + " es demasiado grande para ser una plantilla");
      zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
      if (!f) throw Error("El archivo " + shown + " está dañado: no se puede leer " + name);
      std::string data(st.size, '\0');
      zip_int64_t got = zip_fread(f, data.data(), st.size);
      zip_fclose(f);
      if (got < 0 || static_cast<zip_uint64_t>(got) != st.size) {
        throw Error("El archivo " + shown + " está dañado: no se puede leer " + name);
      }
      parts.emplace(std::move(name), std::move(data));
    }
  } catch (...) {
    zip_discard(za);
    throw;
  }
  zip_discard(za);
  return parts;
}

namespace {

// libzip's own texts are English; its error number says enough to whoever looks into it.
std::string zipReason(int code) { return "error interno del formato zip número " + std::to_string(code); }

}  // namespace

struct ZipWriter::Archive {
  zip_t* za = nullptr;
};

ZipWriter::ZipWriter(const std::filesystem::path& path, int level)
    : archive_(std::make_unique<Archive>()), level_(level) {
  int code = 0;
  errno = 0;
  archive_->za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!archive_->za) {
    const int sys = errno;
    throw Error("No se pudo crear el archivo " + path.string() + ": " + (sys ? dbf::systemReason(sys) : zipReason(code)));
  }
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
  archive_->za = nullptr;
}

}  // namespace workbook
