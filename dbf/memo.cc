#include "dbf/memo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "dbf/error.h"

namespace dbf {
namespace {

constexpr off_t kMemoLock = 0x7FFFFFF2;
constexpr uint32_t kFptBlock = 64;
constexpr uint32_t kDbtBlock = 512;

uint32_t be32(const unsigned char* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}
void putBe32(unsigned char* p, uint32_t v) { p[0] = v >> 24; p[1] = (v >> 16) & 0xFF; p[2] = (v >> 8) & 0xFF; p[3] = v & 0xFF; }

class MemoFile : public detail::MemoStore {
public:
    MemoFile(std::string path, int fd, bool fpt) : path_(std::move(path)), fd_(fd), fpt_(fpt) {
        unsigned char h[8] = {};
        if (::pread(fd_, h, 8, 0) != 8) throw Error(ErrorCode::Damaged, path_, "El archivo de memos está dañado");
        block_ = fpt_ ? ((h[6] << 8) | h[7]) : kDbtBlock;
        if (block_ == 0) block_ = fpt_ ? kFptBlock : kDbtBlock;
    }
    ~MemoFile() override { ::close(fd_); }

    std::string read(const char* field, int length) const override {
        uint32_t blockNo = reference(field, length);
        if (blockNo == 0) return {};
        struct stat st;
        if (::fstat(fd_, &st) != 0) return {};
        off_t at = static_cast<off_t>(blockNo) * block_;
        if (at >= st.st_size) throw Error(ErrorCode::Damaged, path_, "El archivo de memos está dañado");
        if (fpt_) {
            unsigned char h[8];
            if (::pread(fd_, h, 8, at) != 8) throw Error(ErrorCode::Damaged, path_, "El archivo de memos está dañado");
            uint32_t len = be32(h + 4);
            if (at + 8 + static_cast<off_t>(len) > st.st_size)
                throw Error(ErrorCode::Damaged, path_, "El archivo de memos está dañado");
            std::string s(len, '\0');
            if (len && ::pread(fd_, s.data(), len, at + 8) != static_cast<ssize_t>(len))
                throw Error(ErrorCode::Damaged, path_, "El archivo de memos está dañado");
            return s;
        }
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

    void write(const std::string& bytes, char* field, int length) override {
        if (bytes.empty()) {
            setReference(field, length, 0);
            return;
        }
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_start = kMemoLock;
        fl.l_len = 1;
        while (::fcntl(fd_, F_OFD_SETLKW, &fl) != 0 && errno == EINTR) {}
        unsigned char h[4];
        if (::pread(fd_, h, 4, 0) != 4) throw Error(ErrorCode::Damaged, path_, "El archivo de memos está dañado");
        uint32_t next = fpt_ ? be32(h) : (h[0] | (h[1] << 8) | (h[2] << 16) | (static_cast<uint32_t>(h[3]) << 24));
        std::string data;
        if (fpt_) {
            data.resize(8);
            putBe32(reinterpret_cast<unsigned char*>(data.data()), 1);
            putBe32(reinterpret_cast<unsigned char*>(data.data()) + 4, static_cast<uint32_t>(bytes.size()));
            data += bytes;
        } else {
            data = bytes + "\x1A\x1A";
        }
        uint32_t blocks = static_cast<uint32_t>((data.size() + block_ - 1) / block_);
        data.resize(static_cast<size_t>(blocks) * block_, '\0');
        bool ok = ::pwrite(fd_, data.data(), data.size(), static_cast<off_t>(next) * block_) == static_cast<ssize_t>(data.size());
        if (ok) {
            uint32_t after = next + blocks;
            unsigned char nh[4];
            if (fpt_) putBe32(nh, after);
            else { nh[0] = after & 0xFF; nh[1] = (after >> 8) & 0xFF; nh[2] = (after >> 16) & 0xFF; nh[3] = after >> 24; }
            ok = ::pwrite(fd_, nh, 4, 0) == 4;
        }
        fl.l_type = F_UNLCK;
        ::fcntl(fd_, F_OFD_SETLK, &fl);
        if (!ok) throw Error(ErrorCode::Io, path_, std::string("Error al grabar el memo: ") + std::strerror(errno));
        setReference(field, length, next);
    }

private:
    std::string path_;
    int fd_;
    bool fpt_;
    uint32_t block_ = kFptBlock;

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

void initMemoFile(int fd, const std::string& path, bool fpt) {
    unsigned char h[512] = {};
    if (fpt) {
        putBe32(h, 512 / kFptBlock);   // first free block after the header
        h[6] = 0;
        h[7] = kFptBlock;
    } else {
        h[0] = 1;
        h[16] = 0x03;
    }
    if (::pwrite(fd, h, sizeof h, 0) != static_cast<ssize_t>(sizeof h))
        throw Error(ErrorCode::Io, path, std::string("No se pudo crear el archivo de memos: ") + std::strerror(errno));
}

std::unique_ptr<detail::MemoStore> openMemoStore(const std::string& path, bool fpt, bool writable, CodePage) {
    int fd = ::open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (fd < 0 && writable) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw Error(ErrorCode::Io, path, std::string("No se pudo abrir el archivo de memos: ") + std::strerror(errno));
    try {
        return std::make_unique<MemoFile>(path, fd, fpt);
    } catch (...) {
        ::close(fd);
        throw;
    }
}

}  // namespace dbf
