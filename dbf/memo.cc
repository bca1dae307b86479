/*
 * Keeps long texts outside the table, in numbered blocks; the row's field holds only the number of
 * the first one. Reading turns the field into a file position and takes the text by its stored
 * length or its terminator. Writing appends at the next free block named in the first four header
 * bytes, advances that number, and only then changes the caller's field. Blocks already written
 * are not reused.
 */
#include "dbf/memo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "dbf/error.h"

namespace dbf {
namespace {

// write() locks this one byte to take turns with other writers. The lock is advisory and read()
// takes none, so readers never wait for it.
constexpr off_t kMemoLock = 0x7FFFFFF2;
constexpr uint32_t kFptBlock = 64;
constexpr uint32_t kDbtBlock = 512;

uint32_t be32(const unsigned char* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}
void putBe32(unsigned char* p, uint32_t v) { p[0] = v >> 24; p[1] = (v >> 16) & 0xFF; p[2] = (v >> 8) & 0xFF; p[3] = v & 0xFF; }

// The top byte is cast before its shift because 0x80 or more, promoted to int, would not fit after
// moving 24 bits.
uint32_t le32(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
void putLe32(unsigned char* p, uint32_t v) { p[0] = v & 0xFF; p[1] = (v >> 8) & 0xFF; p[2] = (v >> 16) & 0xFF; p[3] = v >> 24; }

class MemoFile : public detail::MemoStore {
public:
    // When this throws, the destructor does not run, so openMemoStore() closes the descriptor. A
    // file shorter than 22 bytes counts as damaged; a block size of zero becomes the kind's
    // default.
    MemoFile(std::string path, int fd, MemoKind kind) : path_(std::move(path)), fd_(fd), kind_(kind) {
        unsigned char h[22] = {};
        if (::pread(fd_, h, sizeof h, 0) != static_cast<ssize_t>(sizeof h)) damaged();
        if (kind_ == MemoKind::Fpt) block_ = (h[6] << 8) | h[7];
        else if (kind_ == MemoKind::DBase4) block_ = h[20] | (h[21] << 8);
        if (block_ == 0) block_ = kind_ == MemoKind::Fpt ? kFptBlock : kDbtBlock;
    }
    ~MemoFile() override { ::close(fd_); }

    std::string read(const char* field, int length) const override {
        uint32_t blockNo = reference(field, length);
        if (blockNo == 0) return {};
        struct stat st;
        if (::fstat(fd_, &st) != 0) throw Error(ErrorCode::Io, path_, std::string("Error al leer el memo: ") + systemReason(errno));
        // Widened before multiplying, since block number times block size can pass 32 bits.
        const off_t at = static_cast<off_t>(blockNo) * block_;
        if (at >= st.st_size) damaged();
        if (kind_ != MemoKind::DBase3) {
            unsigned char h[8];
            if (::pread(fd_, h, 8, at) != 8) damaged();
            // FoxPro: type and length of the text, big-endian. dBase IV: FF FF, the offset of
            // the text (8) and the length with those 8 bytes, little-endian.
            off_t from = at + 8, len = 0;
            if (kind_ == MemoKind::Fpt) {
                len = be32(h + 4);
            } else {
                // The total counts the 8 header bytes: a 4-letter text has start 8 and total 12,
                // so its length is 12 - 8.
                const uint32_t start = h[2] | (h[3] << 8);
                const uint32_t total = le32(h + 4);
                if (h[0] != 0xFF || h[1] != 0xFF || start < 8 || total < start) damaged();
                from = at + start;
                len = total - start;
            }
            // Checked before allocating, so a corrupt length cannot ask for a string larger than
            // the file.
            if (from + len > st.st_size) damaged();
            std::string s(static_cast<size_t>(len), '\0');
            if (len && ::pread(fd_, s.data(), s.size(), from) != static_cast<ssize_t>(s.size())) damaged();
            return s;
        }
        // No length is stored in this kind: the text runs to the first 0x1A, or to the end of the
        // file when there is none.
        std::string s;
        char buf[512];
        for (off_t pos = at; pos < st.st_size;) {
            ssize_t r = ::pread(fd_, buf, sizeof buf, pos);
            if (r <= 0) break;
            for (ssize_t i = 0; i < r; ++i) {
                if (buf[i] == 0x1A) return s;
                s += buf[i];
            }
            pos += r;
        }
        return s;
    }

    // An empty text just clears the reference and leaves the file untouched. Otherwise the field
    // changes last, so after an exception it still names the old text.
    void write(const std::string& bytes, char* field, int length) override {
        if (bytes.empty()) {
            setReference(field, length, 0);
            return;
        }
        // Held from reading the next free block until that number is advanced, or two writers
        // could take the same blocks.
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_start = kMemoLock;
        fl.l_len = 1;
        while (::fcntl(fd_, F_OFD_SETLKW, &fl) != 0 && errno == EINTR) {}
        unsigned char h[4];
        if (::pread(fd_, h, 4, 0) != 4) {
            fl.l_type = F_UNLCK;
            ::fcntl(fd_, F_OFD_SETLK, &fl);
            damaged();
        }
        const bool fpt = kind_ == MemoKind::Fpt;
        uint32_t next = fpt ? be32(h) : le32(h);
        std::string data;
        if (kind_ == MemoKind::DBase3) {
            data = bytes + "\x1A\x1A";
        } else {
            data.resize(8);
            auto* u = reinterpret_cast<unsigned char*>(data.data());
            if (fpt) {
                putBe32(u, 1);
                putBe32(u + 4, static_cast<uint32_t>(bytes.size()));
            } else {
                u[0] = u[1] = 0xFF;
                u[2] = 8;
                u[3] = 0;
                putLe32(u + 4, static_cast<uint32_t>(bytes.size() + 8));
            }
            data += bytes;
        }
        // Rounds up to whole blocks: with 64-byte blocks, 100 bytes of text plus 8 of header give
        // (108 + 63) / 64 = 2, padded to 128 bytes.
        uint32_t blocks = static_cast<uint32_t>((data.size() + block_ - 1) / block_);
        data.resize(static_cast<size_t>(blocks) * block_, '\0');
        // Text first, header second: if the text is not written in full, the next free number
        // stays put and a later write starts at the same place.
        bool ok = ::pwrite(fd_, data.data(), data.size(), static_cast<off_t>(next) * block_) == static_cast<ssize_t>(data.size());
        if (ok) {
            uint32_t after = next + blocks;
            unsigned char nh[4];
            if (fpt) putBe32(nh, after);
            else putLe32(nh, after);
            ok = ::pwrite(fd_, nh, 4, 0) == 4;
        }
        fl.l_type = F_UNLCK;
        ::fcntl(fd_, F_OFD_SETLK, &fl);
        if (!ok) throw Error(ErrorCode::Io, path_, std::string("Error al grabar el memo: ") + systemReason(errno));
        setReference(field, length, next);
    }

private:
    std::string path_;
    int fd_;
    MemoKind kind_;
    uint32_t block_ = kDbtBlock;

    [[noreturn]] void damaged() const { throw Error(ErrorCode::Damaged, path_, "El archivo de memos está dañado"); }

    // A 4-byte field holds a little-endian binary number. Other widths hold decimal digits and
    // blanks are skipped, so an all-blank field gives 0, meaning no memo.
    static uint32_t reference(const char* field, int length) {
        if (length == 4) {
            const auto* u = reinterpret_cast<const unsigned char*>(field);
            return u[0] | (u[1] << 8) | (u[2] << 16) | (static_cast<uint32_t>(u[3]) << 24);
        }
        uint32_t v = 0;
        for (int i = 0; i < length; ++i)
            if (field[i] >= '0' && field[i] <= '9') v = v * 10 + (field[i] - '0');
        return v;
    }

    // Mirrors reference(): binary in 4 bytes, otherwise right-aligned digits, so 12 in a 10-wide
    // field follows eight blanks. Zero leaves the digit form all blank.
    static void setReference(char* field, int length, uint32_t v) {
        if (length == 4) {
            auto* u = reinterpret_cast<unsigned char*>(field);
            u[0] = v & 0xFF; u[1] = (v >> 8) & 0xFF; u[2] = (v >> 16) & 0xFF; u[3] = v >> 24;
            return;
        }
        std::memset(field, ' ', length);
        if (v == 0) return;
        std::string t = std::to_string(v);
        if (t.size() <= static_cast<size_t>(length)) std::memcpy(field + length - t.size(), t.data(), t.size());
    }
};

}  // namespace

// The header takes 512 bytes in each kind, so the first free block is 512 / 64 = 8 for Fpt and 1
// for the 512-byte blocks of the other two.
void initMemoFile(int fd, const std::string& path, MemoKind kind) {
    unsigned char h[512] = {};
    switch (kind) {
    case MemoKind::Fpt:
        putBe32(h, 512 / kFptBlock);   // first free block after the header
        h[7] = kFptBlock;
        break;
    case MemoKind::DBase3:
        h[0] = 1;
        h[16] = 0x03;
        break;
    case MemoKind::DBase4:
        h[0] = 1;
        h[20] = kDbtBlock & 0xFF;
        h[21] = kDbtBlock >> 8;
        break;
    }
    if (::pwrite(fd, h, sizeof h, 0) != static_cast<ssize_t>(sizeof h))
        throw Error(ErrorCode::Io, path, std::string("No se pudo crear el archivo de memos: ") + systemReason(errno));
}

// Falls back to read-only when the file cannot be opened for writing; reads then work, and write()
// throws for a non-empty text.
std::unique_ptr<detail::MemoStore> openMemoStore(const std::string& path, MemoKind kind, bool writable) {
    int fd = ::open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (fd < 0 && writable) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw Error(ErrorCode::Io, path, std::string("No se pudo abrir el archivo de memos: ") + systemReason(errno));
    try {
        return std::make_unique<MemoFile>(path, fd, kind);
    } catch (...) {
        ::close(fd);
        throw;
    }
}

}  // namespace dbf
