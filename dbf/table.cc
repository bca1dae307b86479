/*
 * Opens, reads, writes and replaces dBase table files. Opening takes a lock on the file, then
 * reads and checks the header into a field list and a schema, and last attaches the memo file if a
 * column needs one; the Table methods work on that shared state. Appends and updates change the
 * file in place under byte locks, and new rows reach the file before the header counts them.
 * Operations that change the layout or drop rows write a complete temporary file beside the table,
 * rename it over, and then read its header again into the same handle. Rows are numbered from 0 in
 * the code and from 1 in messages.
 */
#include "dbf/table.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <condition_variable>
#include <ctime>
#include <exception>
#include <mutex>
#include <thread>
#include <strings.h>

#include "dbf/detail.h"
#include "dbf/files.h"
#include "dbf/temp_files.h"
#include "dbf/memo.h"

namespace dbf {
namespace {

using detail::le16;
using detail::le32;
using detail::put16;
using detail::put32;

// Lock bytes lie far beyond any real data, as dBase programs do, so they never
// block plain reads. The open byte is read-locked by shared holders and
// write-locked by an exclusive one; the header byte serialises appends.
constexpr off_t kOpenLock = 0x7FFFFFF0;
constexpr off_t kHeaderLock = 0x7FFFFFF1;
// Record n is locked at the byte this base plus n, so record 5 uses 0x40000005. Writers of
// different rows do not wait for each other.
constexpr off_t kRecordLockBase = 0x40000000;

// Target size of one read or write, 1 MiB, always rounded to whole rows. With rows of 100 bytes a
// chunk holds 10485 of them; a longer row would still get a chunk of at least one.
constexpr size_t kScanChunk = 1 << 20;

// Reads errno when called, so it must run before any other system call, even a close, can change
// it.
std::string sysMessage() { return systemReason(errno); }

// Open-file-description locks: they conflict between two opens of the same file
// even inside one process, which is what exclusive use needs.
bool ofdLock(int fd, short type, off_t start, off_t len, bool wait) {
    // Zeroed on purpose: the kernel refuses an open-file-description lock whose l_pid is not 0.
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = len;
    for (;;) {
        // With wait the call sleeps until the conflicting lock goes. Without it a conflict returns
        // at once with EAGAIN or EACCES, which Table::open tells apart from a real failure, so
        // errno must survive the return.
        if (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0) return true;
        if (errno == EINTR) continue;
        return false;
    }
}

// Holds a write lock on one byte for the life of the object: the header byte during an append, a
// record's byte during an update. It waits as long as needed. The lock belongs to the open file,
// so it keeps out other opens of the table but not a second caller using the same descriptor.
class RangeLock {
public:
    RangeLock(int fd, off_t start, const std::string& path) : fd_(fd), start_(start) {
        if (!ofdLock(fd_, F_WRLCK, start_, 1, true))
            throw Error(ErrorCode::Io, path, "No se pudo bloquear la tabla: " + sysMessage());
    }
    ~RangeLock() { ofdLock(fd_, F_UNLCK, start_, 1, false); }
    // A copy would release the byte while the first object still counts on it.
    RangeLock(const RangeLock&) = delete;
    RangeLock& operator=(const RangeLock&) = delete;

private:
    int fd_;
    off_t start_;
};

}  // namespace

// Loops because one pread may return fewer bytes than asked. A return of 0 means the file ended
// early, which is reported as damage and not as an input error, since the bytes asked for are ones
// the header promises. Reads are positional and leave the descriptor's file offset alone.
void detail::preadAll(int fd, void* buf, size_t n, off_t off, const std::string& path) {
    auto* p = static_cast<char*>(buf);
    while (n > 0) {
        ssize_t r = ::pread(fd, p, n, off);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) throw Error(ErrorCode::Io, path, "Error al leer la tabla: " + sysMessage());
        if (r == 0) throw Error(ErrorCode::Damaged, path, "La tabla termina antes de lo que indica su encabezado");
        p += r;
        n -= static_cast<size_t>(r);
        off += r;
    }
}

namespace {

using detail::preadAll;

// The writing counterpart of preadAll: repeats after a signal or a short write until all n bytes
// are stored. A failure midway leaves the earlier bytes in the file, so callers order their writes
// with that in mind.
void pwriteAll(int fd, const void* buf, size_t n, off_t off, const std::string& path) {
    const auto* p = static_cast<const char*>(buf);
    while (n > 0) {
        ssize_t r = ::pwrite(fd, p, n, off);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) throw Error(ErrorCode::Io, path, "Error al grabar en la tabla: " + sysMessage());
        p += r;
        n -= static_cast<size_t>(r);
        off += r;
    }
}

bool validType(char t) {
    switch (t) {
    case 'C': case 'N': case 'F': case 'D': case 'L': case 'I': case 'T': case 'Y': case 'B': case 'M':
        return true;
    default:
        return false;
    }
}

// Every other version that parse accepts is read with the dBase III layout, 0x8B and 0xF5
// included; those two differ in the memo file that openMemo picks.
bool isExtendedVersion(uint8_t v) { return v == 0x30 || v == 0x31 || v == 0x32; }

// Kinds only the extended layout has.
bool isExtendedKind(FieldType t) {
    return t == FieldType::Integer || t == FieldType::DateTime || t == FieldType::Currency || t == FieldType::Double;
}

// The one width a kind is stored in, or 0 for kinds whose width is chosen.
int fixedWidth(FieldType t, Format format) {
    // A result above 0 replaces the caller's width in makeLayout, and must equal the stored width
    // in parse.
    switch (t) {
    case FieldType::Date: return 8;
    case FieldType::Logical: return 1;
    case FieldType::Integer: return 4;
    case FieldType::DateTime:
    case FieldType::Currency:
    case FieldType::Double: return 8;
    case FieldType::Memo: return format == Format::DBase3 ? 10 : 4;
    default: return 0;
    }
}

// Fills bytes 1 to 3 with the local date and leaves the others alone. tm_year counts from 1900, so
// 2025 is stored as 125, and months are stored from 1.
void stampToday(unsigned char* header) {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    header[1] = static_cast<unsigned char>(tm.tm_year % 256);
    header[2] = static_cast<unsigned char>(tm.tm_mon + 1);
    header[3] = static_cast<unsigned char>(tm.tm_mday);
}

// The on-disk layout derived from a field list.
struct Layout {
    std::vector<Field> fields;   // user columns with offsets
    // -1 means no column is nullable and the row has no flag bytes.
    int nullFlagsOffset = -1;
    int nullFlagsLength = 0;
    // Starts at 1 because byte 0 of a row is its delete mark; the first column therefore lies at
    // offset 1.
    int recordLength = 1;
    int headerLength = 0;
    bool hasMemo = false;
};

// Checks the fields and places them one after another; offsets given by the caller are
// overwritten. For an extended table with a C of 10 and a nullable N of 8, the columns lie at 1
// and 11, the null flags take one byte at 19 and the row is 20 bytes. The header then has three
// descriptors: 32 + 96 + 1 + 263 = 392 bytes.
Layout makeLayout(std::vector<Field> fields, Format format, const std::string& path) {
    Layout l;
    int nullable = 0;
    for (Field& f : fields) {
        // A descriptor has 11 bytes for the name, the last kept as a zero, so 10 characters is the
        // limit.
        if (f.name.empty() || f.name.size() > 10)
            throw Error(ErrorCode::BadValue, path, "Nombre de campo no válido: \"" + f.name + "\"");
        if (format == Format::DBase3 && (isExtendedKind(f.type) || f.nullable))
            throw Error(ErrorCode::BadValue, path,
                        "El campo " + f.name + " no existe en el formato dBase III");
        // Done before the width check, so whatever width a caller gave for a date or a logical
        // column is ignored and not refused.
        if (int fixed = fixedWidth(f.type, format)) f.length = fixed;
        if (f.length < 1 || f.length > 254 || f.decimals < 0 || f.decimals > 18 ||
            ((f.type == FieldType::Numeric || f.type == FieldType::Float) && f.length > 20))
            throw Error(ErrorCode::BadValue, path, "Ancho no válido para el campo " + f.name);
        if (f.type == FieldType::Currency) f.decimals = 4;
        f.offset = l.recordLength;
        l.recordLength += f.length;
        if (f.nullable) ++nullable;
        if (f.type == FieldType::Memo) l.hasMemo = true;
    }
    // parse refuses repeated names, so a file written with two would not open again.
    for (size_t i = 0; i < fields.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (sameName(fields[i].name, fields[j].name))
                throw Error(ErrorCode::BadValue, path, "Campo repetido: " + fields[i].name);
    // One bit for each nullable column, rounded up to whole bytes: 8 columns take 1 byte, 9 take
    // 2. The flags go after the last user column.
    if (nullable > 0) {
        l.nullFlagsOffset = l.recordLength;
        l.nullFlagsLength = (nullable + 7) / 8;
        l.recordLength += l.nullFlagsLength;
    }
    size_t descriptors = fields.size() + (nullable > 0 ? 1 : 0);
    l.headerLength = static_cast<int>(32 + 32 * descriptors + 1 + (format == Format::Extended ? 263 : 0));
    // The header stores the row length in 16 bits, so a longer one would be cut when written.
    if (l.recordLength > 65535) throw Error(ErrorCode::BadValue, path, "Registro demasiado largo");
    l.fields = std::move(fields);
    return l;
}

// Builds the header that parse must accept on the next open. The buffer starts as zeros, so
// whatever is not set here stays 0. Callers that stream rows pass a count of 0 and write the real
// one over bytes 4 to 7 once the rows are in the file.
std::string buildHeader(const Layout& l, Format format, CodePage cp, uint32_t records) {
    std::string h(l.headerLength, '\0');
    auto* u = reinterpret_cast<unsigned char*>(h.data());
    u[0] = format == Format::Extended ? 0x30 : (l.hasMemo ? 0x83 : 0x03);
    stampToday(u);
    put32(u + 4, records);
    put16(u + 8, static_cast<uint32_t>(l.headerLength));
    put16(u + 10, static_cast<uint32_t>(l.recordLength));
    // An extended table notes its memo file in this byte; a dBase III one does so in the version
    // byte above.
    if (format == Format::Extended && l.hasMemo) u[28] = 0x02;
    u[29] = codePageMark(cp);
    unsigned char* d = u + 32;
    // Writes one 32-byte descriptor at d and moves d past it. Calls must follow the order of the
    // columns in the row, because parse adds up the widths to find each offset; after the last
    // call d stands where the end mark goes.
    auto descriptor = [&](const std::string& name, char type, int offset, int length, int decimals, int flags) {
        std::memcpy(d, name.data(), std::min<size_t>(name.size(), 10));
        for (int i = 0; i < 10 && d[i]; ++i) d[i] = static_cast<unsigned char>(std::toupper(d[i]));
        d[11] = static_cast<unsigned char>(type);
        // Left at zero in dBase III tables; parse compares stored offsets in the extended layout
        // alone.
        if (format == Format::Extended) put32(d + 12, static_cast<uint32_t>(offset));
        d[16] = static_cast<unsigned char>(length);
        d[17] = static_cast<unsigned char>(decimals);
        if (format == Format::Extended) d[18] = static_cast<unsigned char>(flags);
        d += 32;
    };
    for (const Field& f : l.fields)
        descriptor(f.name, static_cast<char>(f.type), f.offset, f.length, f.decimals, f.nullable ? 0x02 : 0);
    // parse recognises this column by its type '0' and the 0x01 bit within 0x05, not by its name.
    // It describes real bytes of the row, so it must come last, as makeLayout placed it.
    if (l.nullFlagsOffset >= 0) descriptor("_NullFlags", '0', l.nullFlagsOffset, l.nullFlagsLength, 0, 0x05);
    *d = 0x0D;
    return h;
}

// The header of a table without rows, and its end-of-file mark.
void writeEmptyTable(int fd, const Layout& l, Format format, CodePage cp, const std::string& path) {
    std::string h = buildHeader(l, format, cp, 0);
    h += '\x1A';
    pwriteAll(fd, h.data(), h.size(), 0, path);
}

// The memo file kind of the tables this engine writes.
MemoKind memoKindOf(Format format) { return format == Format::Extended ? MemoKind::Fpt : MemoKind::DBase3; }

// Swaps the extension only when the last dot belongs to the file name. "x/t.dbf" gives "x/t.fpt"
// or "x/t.dbt", while "/a.b/data" keeps its folder and gives "/a.b/data.fpt".
std::string memoPathFor(const std::string& path, Format format) {
    std::string base = path;
    size_t dot = base.find_last_of('.');
    size_t slash = base.find_last_of('/');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) base.resize(dot);
    return base + (format == Format::Extended ? ".fpt" : ".dbt");
}

// Where a new memo file of this format goes: beside the table under the format's name,
// spelled as the one there now when it has that name.
std::string memoTargetFor(const std::string& table, Format format, const std::string& current) {
    std::string target = memoPathFor(table, format);
    return !current.empty() && ::strcasecmp(current.c_str(), target.c_str()) == 0 ? current : target;
}

// "a/t.dbf" gives "a", "/t.dbf" gives "/" and a bare "t.dbf" gives ".".
std::string folderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

// Renames a finished new table file, with its memo file when it has one, over the old
// ones. The pair goes as one step: a crash leaves the old table with its old memos or
// the new one with its new memos, never one with the other's.
void putInPlace(int fd, const std::string& tmp, const std::string& target, const std::string& memoTmp,
                const std::string& memoTarget, bool& committed) {
    // Without memos a single rename is enough. The committed flag tells the caller's error path
    // whether the temporary files are still its own to discard.
    if (memoTmp.empty()) {
        durableRename(fd, tmp, target);
        committed = true;
        return;
    }
    // The note is named after the table, and both open and create look for it first to finish a
    // replacement that was cut short.
    replaceTogether({{memoTmp, memoTarget}, {tmp, target}}, replaceNoteOf(target), committed);
}

}  // namespace

// Never returns. Shows a printable mark in quotes and any other as hex, 0x1A for instance, and
// gives the record number counted from 1.
void detail::badDeleteMark(char mark, size_t recno, const std::string& path) {
    char shown[8];
    std::snprintf(shown, sizeof shown, std::isprint(static_cast<unsigned char>(mark)) ? "\"%c\"" : "0x%02X",
                  static_cast<unsigned char>(mark));
    throw Error(ErrorCode::Damaged, path,
                "La tabla está dañada: el registro " + std::to_string(recno + 1) +
                    " tiene una marca de borrado no válida (" + shown + ")");
}

// State of one open table. It also serves without a descriptor, as the encoder for the rows of a
// file being built: replaceFile and rebuild fill in the layout members themselves and leave fd at
// -1, so that destroying it closes no table.
struct Table::Impl {
    std::string path;
    int fd = -1;
    Access access = Access::Shared;
    Format format = Format::Extended;
    uint8_t version = 0x30;
    CodePage cp = CodePage::Windows1252;
    int headerLength = 0;
    int recordLength = 0;
    // The count last seen, not the current one: other processes may append, so code that needs the
    // present value goes through refreshCount.
    uint32_t count = 0;
    std::vector<Field> fields;
    // Shared with records, which may outlive this state. Its address also serves as identity:
    // encode takes a record with the same pointer as one of this exact layout.
    std::shared_ptr<const Schema> schema;
    std::unique_ptr<detail::MemoStore> memo;
    std::string memoPath;

    ~Impl() { closeFd(); }

    // Can be called twice, as close followed by the destructor does. Closing the descriptor also
    // gives up the open lock.
    void closeFd() {
        memo.reset();
        if (fd >= 0) ::close(fd);
        fd = -1;
    }

    void requireOpen() const {
        if (fd < 0) throw Error(ErrorCode::Io, path, "La tabla está cerrada");
    }

    void requireWritable() const {
        requireOpen();
        if (access == Access::ReadOnly)
            throw Error(ErrorCode::ReadOnly, path, "La tabla está abierta solo para lectura");
    }

    // Each of these checks includes the one before it: exclusive implies writable, and writable
    // implies open. `what` opens the message, so it is a verb ready to be shown.
    void requireExclusive(const char* what) const {
        requireWritable();
        if (access != Access::Exclusive)
            throw Error(ErrorCode::InUse, path, std::string(what) + " requiere abrir la tabla en uso exclusivo");
    }

    // Reads the count from the file each time, to see rows appended by others. The file size is
    // checked only when the number changed. Since an append stores its rows before its count, a
    // new count that the file cannot hold is damage and not an append in progress; the old count
    // is then kept.
    uint32_t refreshCount() {
        requireOpen();
        unsigned char b[4];
        preadAll(fd, b, 4, 4, path);
        uint32_t c = le32(b);
        if (c != count) {
            struct stat st;
            if (::fstat(fd, &st) != 0) throw Error(ErrorCode::Io, path, "Error al leer la tabla: " + sysMessage());
            if (static_cast<uint64_t>(headerLength) + static_cast<uint64_t>(c) * recordLength >
                static_cast<uint64_t>(st.st_size))
                throw Error(ErrorCode::Damaged, path,
                            "La tabla está dañada: el encabezado indica más registros de los que contiene el archivo");
            count = c;
        }
        return count;
    }

    // Whether a stored row is marked deleted; a mark other than blank or "*" is damage.
    bool deletedMark(char mark, size_t recno) const {
        if (mark == ' ') return false;
        if (mark == '*') return true;
        detail::badDeleteMark(mark, recno, path);
    }

    // With a header of 392 bytes and rows of 20, record 3 starts at 452. The arithmetic is done in
    // off_t because the product can pass 32 bits.
    off_t rowOffset(size_t recno) const { return static_cast<off_t>(headerLength) + static_cast<off_t>(recno) * recordLength; }

    // Looks at the file's present count, so a row that another process has just appended is
    // accepted.
    void checkRecno(size_t recno) {
        if (recno >= refreshCount())
            throw Error(ErrorCode::NoSuchRecord, path, "No existe el registro " + std::to_string(recno + 1));
    }

    // Encodes a record (of this or any table) into a row buffer.
    void encode(const Record& rec, std::string& row) {
        // The row starts as blanks and each column is then written over them. The delete mark
        // follows the record; the append methods set it back to blank, while rebuilt files keep
        // it.
        row.assign(recordLength, ' ');
        row[0] = rec.deleted ? '*' : ' ';
        // A blank is 0x20, which in a flag byte would read as a null in bit 5, so the flag bytes
        // are cleared before any column is encoded.
        if (schema->nullFlagsOffset() >= 0)
            std::memset(row.data() + schema->nullFlagsOffset(), 0, recordLength - schema->nullFlagsOffset());
        const bool same = rec.schemaPtr() == schema;
        if (!same && rec.schemaPtr() != mappedFrom) {
            // Columns are taken by name from a record of another table; the mapping is
            // worked out once per source layout.
            mappedFrom = rec.schemaPtr();
            mapping.assign(fields.size(), -1);
            if (mappedFrom)
                for (size_t i = 0; i < fields.size(); ++i) mapping[i] = mappedFrom->index(fields[i].name);
        }
        for (size_t i = 0; i < fields.size(); ++i) {
            const int field = static_cast<int>(i);
            const int src = same ? field : mapping[i];
            // A column that the source record does not have is stored with its empty value; it is
            // not an error.
            if (src < 0) {
                detail::encodeField(*schema, field, detail::emptyValue(fields[i]), row.data(), memo.get(), path);
            } else if (same || !detail::needsConversion(rec[src], fields[i])) {
                detail::encodeField(*schema, field, rec[src], row.data(), memo.get(), path);
            } else {
                // Conversion throws when the value has no place in the new column, so it runs
                // before that column's bytes are written.
                detail::encodeField(*schema, field, detail::convertValue(rec[src], fields[i], path), row.data(),
                                    memo.get(), path);
            }
        }
    }

    // Holding the pointer keeps the source layout alive, so its address cannot be reused by
    // another layout while the mapping is cached.
    std::shared_ptr<const Schema> mappedFrom;
    // For each column of this table, the index of the same-named column in mappedFrom, or -1.
    std::vector<int> mapping;

    // Makes appended rows visible. Reads the first 8 bytes so that the version byte goes back
    // unchanged, then writes date and count together. The append lock must be held, or a count
    // written by another process in between would be lost.
    void writeCountAndDate(uint32_t newCount) {
        unsigned char h[8];
        preadAll(fd, h, 8, 0, path);
        stampToday(h);
        put32(h + 4, newCount);
        pwriteAll(fd, h, 8, 0, path);
        count = newCount;
    }

    // Writes just the three date bytes. Updates call this without the append lock, so writing the
    // count back too could undo an append made meanwhile.
    void touchDate() {
        unsigned char h[4];
        preadAll(fd, h, 4, 0, path);
        stampToday(h);
        pwriteAll(fd, h + 1, 3, 1, path);
    }

    // Whole rows stored after the counted ones, up to the end mark or the end of the
    // file. An append killed before its count leaves at most one; more mean a count that
    // lost rows.
    size_t rowsBeyondCount() {
        struct stat st;
        if (::fstat(fd, &st) != 0) throw Error(ErrorCode::Io, path, "Error al leer la tabla: " + sysMessage());
        const auto size = static_cast<uint64_t>(st.st_size);
        const auto rl = static_cast<uint64_t>(recordLength);
        uint64_t at = static_cast<uint64_t>(rowOffset(count));
        size_t rows = 0;
        std::string buf;
        while (at + rl <= size) {
            // Whole rows only, at least one even when a row is longer than the chunk size. An
            // incomplete row at the end of the file is not counted.
            const uint64_t whole = std::min<uint64_t>((size - at) / rl, std::max<uint64_t>(1, kScanChunk / rl));
            buf.resize(whole * rl);
            preadAll(fd, buf.data(), buf.size(), static_cast<off_t>(at), path);
            for (uint64_t i = 0; i < whole; ++i) {
                char mark = buf[i * rl];
                // The end mark 0x1A stops the count here, as does any other byte that cannot begin
                // a row.
                if (mark != ' ' && mark != '*') return rows;
                ++rows;
            }
            at += whole * rl;
        }
        return rows;
    }

    // Refuses a write that would lose rows a damaged count hides.
    void refuseRowsBeyondCount() {
        // Must run under the append lock or in exclusive use: otherwise a large append that has
        // stored its rows but not yet its count would look like damage.
        refreshCount();
        struct stat st;
        if (::fstat(fd, &st) != 0) throw Error(ErrorCode::Io, path, "Error al leer la tabla: " + sysMessage());
        // Cheap way out for the usual case. With a header of 392, 10 rows of 20 and so rows ending
        // at 592, a file under 632 bytes cannot hold two uncounted rows and is not read.
        if (static_cast<uint64_t>(st.st_size) < static_cast<uint64_t>(rowOffset(count)) + 2ull * recordLength) return;
        size_t beyond = rowsBeyondCount();
        if (beyond >= 2)
            throw Error(ErrorCode::Damaged, path,
                        "La tabla está dañada: tiene " + std::to_string(beyond) +
                            " registros completos después de los " + std::to_string(count) +
                            " que cuenta su encabezado; no se modifica para no perderlos");
    }

    // Appends under the append lock, when `allowed` (if given) says yes there. The rows go
    // after the old end mark's byte, with their own end mark; then the old end mark becomes
    // the first row's delete mark, and last the count grows. A process killed before the
    // last two one-byte and four-byte writes leaves the old end mark in place, so readers
    // that go by the count and readers that go by the end mark see the same rows.
    std::optional<size_t> appendRows(const std::string& rows, size_t n, const std::function<bool()>& allowed = {}) {
        RangeLock lock(fd, kHeaderLock, path);
        // Asked with the lock held, so no other append that takes this lock can come between the
        // answer and the write.
        if (allowed && !allowed()) return std::nullopt;
        // Also refreshes the count, which must be read under the lock to know where the new rows
        // go.
        refuseRowsBeyondCount();
        uint32_t c = count;
        if (static_cast<uint64_t>(c) + n > 0xFFFFFFFFull)
            throw Error(ErrorCode::ValueTooWide, path, "La tabla no admite más registros");
        const off_t at = rowOffset(c);
        // With rows ending at 592 and two new rows of 20 bytes, this writes 593 to 631, then the
        // end mark goes to 632, then byte 592 turns from end mark into delete mark, and the count
        // becomes 12. The text must hold at least one row, since its first byte is left for later.
        pwriteAll(fd, rows.data() + 1, rows.size() - 1, at + 1, path);
        pwriteAll(fd, "\x1A", 1, at + static_cast<off_t>(rows.size()), path);
        pwriteAll(fd, rows.data(), 1, at, path);
        writeCountAndDate(static_cast<uint32_t>(c + n));
        // The number of the first new row, which is the count before the append.
        return c;
    }

    // Reads the header and the field list. Anything that contradicts itself or the file
    // is refused before a row is read: a table is read exactly or not at all.
    void parse(const std::string& p) {
        // Runs on a fresh state in open, and again on a used one after the file was replaced;
        // every member it derives from the header is set anew. The error path is a parameter and
        // the schema is made last, when all checks have passed.
        struct stat st;
        if (::fstat(fd, &st) != 0) throw Error(ErrorCode::Io, p, "Error al leer la tabla: " + sysMessage());
        const auto size = static_cast<uint64_t>(st.st_size);
        const std::string notATable = "El archivo no es una tabla dBase";
        if (size < 32) throw Error(ErrorCode::Damaged, p, notATable + " (demasiado corto)");
        unsigned char h[32];
        preadAll(fd, h, 32, 0, p);
        version = h[0];
        switch (version) {
        case 0x03: case 0x83: case 0x8B: case 0xF5: case 0x30: case 0x31: case 0x32: break;
        default: throw Error(ErrorCode::Damaged, p, notATable + " (versión desconocida)");
        }
        format = isExtendedVersion(version) ? Format::Extended : Format::DBase3;
        count = le32(h + 4);
        headerLength = le16(h + 8);
        recordLength = le16(h + 10);
        // The header holds the 32 fixed bytes, one descriptor per column, the end mark of
        // the list and, in the extended layout, a 263-byte area: no other length is right.
        const int area = format == Format::Extended ? 263 : 0;
        // The least header has one descriptor. This also guarantees that the text read next has at
        // least 33 bytes, which the looks at its last two bytes rely on.
        if (static_cast<uint64_t>(headerLength) > size || headerLength < 32 + 32 + 1 + area)
            throw Error(ErrorCode::Damaged, p, notATable + " (encabezado dañado)");
        const std::string damaged = "La tabla tiene el encabezado dañado: ";
        std::string desc(headerLength - 32, '\0');
        preadAll(fd, desc.data(), desc.size(), 32, p);
        // Some dBase III writers put one NUL after the end mark: the byte before the first
        // row tells that header from one whose length is off by one.
        const bool nulAfterMark = format == Format::DBase3 && (headerLength - 34) % 32 == 0 &&
                                  desc[desc.size() - 1] == '\0' && desc[desc.size() - 2] == '\x0D';
        // A dBase III header with three columns is 129 bytes, or 130 with the extra NUL. In the
        // second case 130 - 33 - 1 = 96, again three descriptors.
        const int extra = area + (nulAfterMark ? 1 : 0);
        if ((headerLength - 33 - extra) % 32 != 0)
            throw Error(ErrorCode::Damaged, p,
                        damaged + "su largo (" + std::to_string(headerLength) + ") no corresponde a una lista de campos");
        const size_t descriptors = static_cast<size_t>(headerLength - 33 - extra) / 32;
        if (static_cast<unsigned char>(desc[32 * descriptors]) != 0x0D)
            throw Error(ErrorCode::Damaged, p, damaged + "la lista de campos no termina donde indica el largo del encabezado");
        // Needed when the header is read again after a replacement; the old columns would
        // otherwise count as repeated names.
        fields.clear();
        int nullOffset = -1, nullLength = 0;
        int offset = 1;
        bool storedOffsets = false;
        for (size_t k = 0; k < descriptors; ++k) {
            const auto* d = reinterpret_cast<const unsigned char*>(desc.data() + 32 * k);
            if (d[0] == 0x0D)
                throw Error(ErrorCode::Damaged, p, damaged + "la lista de campos termina antes de lo que indica el largo del encabezado");
            // One byte longer than the 11 copied, so the name ends in a zero even when the file
            // fills all 11.
            char name[12] = {};
            std::memcpy(name, d, 11);
            const std::string shown = std::isprint(d[11]) ? std::string(1, static_cast<char>(d[11])) : "?";
            char type = static_cast<char>(d[11]);
            int length = d[16];
            int decimals = d[17];
            int flags = format == Format::Extended ? d[18] : 0;
            // The length has one byte, so wider columns borrow the decimals as a high byte: length
            // 44 with decimals 1 is 44 + 256 = 300 characters.
            if (type == 'C' && format == Format::DBase3 && decimals > 0) {
                // Clipper-style wide character columns keep the high byte in the decimals.
                length += decimals * 256;
                decimals = 0;
            }
            if (name[0] == 0 || length < 1)
                throw Error(ErrorCode::Damaged, p, damaged + "definición de campo no válida (campo " + std::to_string(k + 1) + ")");
            // Columns lie one after another; the extended layout also stores each offset.
            if (format == Format::Extended) {
                uint32_t stored = le32(d + 12);
                // The first column starts at offset 1, so a 0 here means the file does not record
                // offsets and none is compared.
                if (k == 0) storedOffsets = stored != 0;
                if (storedOffsets && stored != static_cast<uint32_t>(offset))
                    throw Error(ErrorCode::Damaged, p, damaged + "el campo " + std::string(name) + " no está donde dice su definición");
            }
            // The flag column stays out of the field list, but its bytes still count towards the
            // offsets of later columns and the row length.
            if (type == '0' && (flags & 0x01) && format == Format::Extended) {
                if (nullOffset >= 0) throw Error(ErrorCode::Damaged, p, damaged + "dos campos _NullFlags");
                nullOffset = offset;
                nullLength = length;
            } else {
                // Checked before the cast, so that no unknown letter ever becomes a FieldType.
                if (!validType(type))
                    throw Error(ErrorCode::Damaged, p, "La tabla tiene un campo de tipo no soportado '" + shown + "' (" + name + ")");
                const FieldType ft = static_cast<FieldType>(type);
                if (format == Format::DBase3 && isExtendedKind(ft))
                    throw Error(ErrorCode::Damaged, p,
                                damaged + "el campo " + std::string(name) + " es de un tipo que una tabla dBase III no tiene (" +
                                    shown + ")");
                int fixed = fixedWidth(ft, format);
                if (fixed > 0 && length != fixed)
                    throw Error(ErrorCode::Damaged, p,
                                damaged + "el campo " + std::string(name) + " tiene un ancho no válido para su tipo (" + shown +
                                    " de " + std::to_string(length) + " en vez de " + std::to_string(fixed) + ")");
                for (const Field& other : fields)
                    if (sameName(other.name, name))
                        throw Error(ErrorCode::Damaged, p, damaged + "campo repetido " + std::string(name));
                Field f;
                f.name = name;
                f.type = ft;
                f.length = length;
                f.decimals = decimals;
                f.nullable = (flags & 0x02) != 0;
                f.offset = offset;
                fields.push_back(f);
            }
            offset += length;
        }
        if (fields.empty()) throw Error(ErrorCode::Damaged, p, damaged + "la tabla no tiene campos");
        // The delete mark and all widths, null flags included, must add up to the stored row
        // length; otherwise every row after the first would be read from the wrong place.
        if (offset != recordLength)
            throw Error(ErrorCode::Damaged, p, damaged + "el largo del registro no coincide con sus campos");
        // There must be a bit for every nullable column: 9 of them need 2 bytes.
        if (nullOffset >= 0 && nullLength * 8 < static_cast<int>(std::count_if(fields.begin(), fields.end(), [](const Field& f) { return f.nullable; })))
            throw Error(ErrorCode::Damaged, p, damaged + "campo _NullFlags demasiado corto");
        // With no flag bytes in the row there is no place to read a null from, so the columns are
        // taken as never null.
        if (nullOffset < 0)
            for (Field& f : fields) f.nullable = false;
        // Only a sound header is asked for its code page: a file that is no table is not
        // refused for its text.
        auto cpOpt = codePageFromMark(h[29]);
        if (!cpOpt) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02X", h[29]);
            throw Error(ErrorCode::CodePage, p, std::string("La tabla usa una página de códigos no soportada (") + hex + ")");
        }
        cp = *cpOpt;
        // The size is read again after the count: a writer in another process may have
        // appended since the first look, and rows always land before their count.
        if (::fstat(fd, &st) != 0) throw Error(ErrorCode::Io, p, "Error al leer la tabla: " + sysMessage());
        if (static_cast<uint64_t>(headerLength) + static_cast<uint64_t>(count) * recordLength >
            static_cast<uint64_t>(st.st_size))
            throw Error(ErrorCode::Damaged, p,
                        "La tabla está dañada: el encabezado indica " + std::to_string(count) +
                            " registros pero el archivo contiene menos");
        // A new object on every parse. Records made before a replacement keep their old layout and
        // are matched by name when written. The schema has no memo store yet, so openMemo must
        // follow.
        schema = std::make_shared<const Schema>(fields, cp, nullOffset, p);
    }

    void openMemo() {
        bool hasMemo = false;
        for (const Field& f : fields)
            if (f.type == FieldType::Memo) hasMemo = true;
        if (!hasMemo) return;
        // The version decides the kind, and the kind the extension: a 0xF5 table has the dBase III
        // row layout but keeps its memos in an .fpt file.
        const MemoKind kind = format == Format::Extended || version == 0xF5 ? MemoKind::Fpt
                              : version == 0x8B                            ? MemoKind::DBase4
                                                                           : MemoKind::DBase3;
        std::string guess = memoPathFor(path, kind == MemoKind::Fpt ? Format::Extended : Format::DBase3);
        // Matches the name in any letter case. A table with memo columns whose memo file is gone
        // is refused as a whole, even if no memo would be read.
        auto found = findNoCase(guess);
        if (!found) throw Error(ErrorCode::NotFound, guess, "No existe el archivo de memos de la tabla");
        memoPath = *found;
        memo = openMemoStore(memoPath, kind, access != Access::ReadOnly);
        // The schema borrows the store and this state owns it, so memos have to be read while the
        // table is open.
        schema->setMemo(memo.get());
    }
};

Table::Table(std::unique_ptr<Impl> impl) : d_(std::move(impl)) {}
Table::Table(Table&&) noexcept = default;
Table& Table::operator=(Table&&) noexcept = default;
Table::~Table() = default;

Table Table::open(const std::string& path, Access access) {
    // A replacement of the table and its memo file that a killed process left half done
    // is finished first, so the two are never read from different generations.
    finishReplace(replaceNoteOf(findNoCase(path).value_or(path)));
    auto found = findNoCase(path);
    if (!found) throw Error(ErrorCode::NotFound, path, "No existe la tabla");
    auto d = std::make_unique<Impl>();
    d->path = *found;
    d->access = access;
    for (int attempt = 0;; ++attempt) {
        int flags = d->access == Access::ReadOnly ? O_RDONLY : O_RDWR;
        d->fd = ::open(d->path.c_str(), flags | O_CLOEXEC);
        // Shared access falls back to reading when the file or its disk does not allow writing;
        // the handle then reports ReadOnly and write methods refuse. Exclusive access does not
        // fall back and fails.
        if (d->fd < 0 && d->access == Access::Shared && (errno == EACCES || errno == EROFS)) {
            d->access = Access::ReadOnly;
            d->fd = ::open(d->path.c_str(), O_RDONLY | O_CLOEXEC);
        }
        if (d->fd < 0) throw Error(ErrorCode::Io, d->path, "No se pudo abrir la tabla: " + sysMessage());
        short type = d->access == Access::Exclusive ? F_WRLCK : F_RDLCK;
        // Does not wait: a conflict is reported at once as InUse. Shared and read-only handles
        // take a read lock and can coexist; an exclusive one conflicts with all of them.
        if (!ofdLock(d->fd, type, kOpenLock, 1, false)) {
            if (errno == EAGAIN || errno == EACCES)
                throw Error(ErrorCode::InUse, d->path,
                            d->access == Access::Exclusive ? "La tabla está en uso y no se puede abrir en forma exclusiva"
                                                           : "La tabla está abierta en forma exclusiva por otro proceso");
            throw Error(ErrorCode::Io, d->path, "No se pudo bloquear la tabla: " + sysMessage());
        }
        // A holder that replaced the file between our open and our lock has let go of the
        // old one by now: the lock then holds a file nobody else will see again.
        struct stat mine, now;
        // Same inode and device means the locked file is still the one under this name. Otherwise
        // the descriptor is closed and the name opened again.
        if (::fstat(d->fd, &mine) == 0 && ::stat(d->path.c_str(), &now) == 0 && mine.st_ino == now.st_ino &&
            mine.st_dev == now.st_dev)
            break;
        ::close(d->fd);
        d->fd = -1;
        if (attempt == 100) throw Error(ErrorCode::InUse, d->path, "La tabla se reemplaza una y otra vez; no se pudo abrir");
    }
    // The header is read only with the lock held and the file confirmed, so no exclusive holder
    // can be replacing the table meanwhile.
    d->parse(d->path);
    d->openMemo();
    return Table(std::move(d));
}

Table Table::create(const std::string& path, std::vector<Field> fields, Format format, CodePage cp, Access access) {
    if (fields.empty()) throw Error(ErrorCode::BadValue, path, "Una tabla necesita al menos un campo");
    // Comes before the look for an existing table, since finishing an interrupted replacement can
    // change what is there.
    finishReplace(replaceNoteOf(findNoCase(path).value_or(path)));
    Layout l = makeLayout(std::move(fields), format, path);
    // Replacing a table someone holds would pull it from under them.
    if (auto existing = findNoCase(path)) {
        int efd = ::open(existing->c_str(), O_RDWR | O_CLOEXEC);
        if (efd >= 0) {
            // A write lock conflicts with every kind of holder, so getting it shows that nobody
            // has the table open. It is only a test; closing the descriptor releases it.
            bool free = ofdLock(efd, F_WRLCK, kOpenLock, 1, false);
            ::close(efd);
            if (!free) throw Error(ErrorCode::InUse, *existing, "La tabla está en uso y no se puede reemplazar");
        }
    }
    // An existing table keeps the spelling of its name, so creating T.DBF over t.dbf does not
    // leave two files.
    std::string target = findNoCase(path).value_or(path);
    removeStaleTempsIn(folderOf(target));
    TempFile made = createSiblingTemp(target);
    const int fd = made.fd;
    const std::string& tmp = made.path;
    std::string memoTmp;
    bool committed = false;
    try {
        writeEmptyTable(fd, l, format, cp, tmp);
        const std::string memoTarget = memoTargetFor(target, format, findNoCase(memoPathFor(target, format)).value_or(""));
        if (l.hasMemo) {
            TempFile memo = createSiblingTemp(memoTarget);
            memoTmp = memo.path;
            try {
                initMemoFile(memo.fd, memo.path, memoKindOf(format));
            } catch (...) {
                ::close(memo.fd);
                throw;
            }
            ::close(memo.fd);
        }
        putInPlace(fd, tmp, target, memoTmp, memoTarget, committed);
    } catch (...) {
        ::close(fd);
        // Once committed, the new files stand under their final names and are no longer temporary,
        // so an error after that point must not remove them.
        if (!committed) {
            discardTemp(tmp);
            if (!memoTmp.empty()) discardTemp(memoTmp);
        }
        throw;
    }
    ::close(fd);
    // Goes through open like any other table, which takes the lock for the requested access and
    // checks the header just written.
    return open(target, access);
}

Table Table::createScratch(const std::string& path, std::vector<Field> fields, Format format, CodePage cp) {
    if (fields.empty()) throw Error(ErrorCode::BadValue, path, "Una tabla necesita al menos un campo");
    Layout l = makeLayout(std::move(fields), format, path);
    if (l.hasMemo) throw Error(ErrorCode::BadValue, path, "Una tabla de trabajo no lleva campos memo");
    int fd;
    {
        TempStep step;
        // O_EXCL fails if the path already exists, so the unlink in the error path below can only
        // remove a file that this call created.
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    }
    if (fd < 0) throw Error(ErrorCode::Io, path, "No se pudo crear la tabla de trabajo: " + sysMessage());
    try {
        writeEmptyTable(fd, l, format, cp, path);
    } catch (...) {
        ::close(fd);
        ::unlink(path.c_str());
        throw;
    }
    ::close(fd);
    return open(path, Access::Shared);
}

const std::string& Table::path() const { return d_->path; }
Format Table::format() const { return d_->format; }
CodePage Table::codePage() const { return d_->cp; }
Access Table::access() const { return d_->access; }
const std::vector<Field>& Table::fields() const { return d_->fields; }
const std::shared_ptr<const Schema>& Table::schema() const { return d_->schema; }
int Table::fieldIndex(std::string_view name) const { return d_->schema->index(name); }
int Table::recordLength() const { return d_->recordLength; }
bool Table::isOpen() const { return d_ && d_->fd >= 0; }
// The descriptor stays owned by the table. It changes when the file is replaced, as by pack, zap,
// rewrite, rebuild or alter, and is gone after close, so it should be asked for again and not
// stored.
int Table::descriptor() const {
    d_->requireOpen();
    return d_->fd;
}
size_t Table::headerLength() const { return static_cast<size_t>(d_->headerLength); }

// The reference points into the field list, which is filled anew when the file is replaced; do not
// keep it across such a call.
const Field& Table::field(std::string_view name) const {
    int i = fieldIndex(name);
    if (i < 0) throw Error(ErrorCode::NoSuchField, d_->path, "No existe el campo " + std::string(name));
    return d_->fields[i];
}

size_t Table::recordCount() { return d_->refreshCount(); }

size_t Table::liveCount() {
    size_t n = 0;
    forEach([&](const RowView&) { ++n; });
    return n;
}

// Bytes after the last counted row, less one closing end mark. With rows ending at 592, a file of
// 593 bytes ending in 0x1A gives 0, and one of 613 ending the same way gives 20.
uint64_t Table::bytesAfterRows() {
    const uint64_t end = static_cast<uint64_t>(d_->rowOffset(d_->refreshCount()));
    struct stat st;
    if (::fstat(d_->fd, &st) != 0) throw Error(ErrorCode::Io, d_->path, "Error al leer la tabla: " + sysMessage());
    const auto size = static_cast<uint64_t>(st.st_size);
    if (size <= end) return 0;
    char last = 0;
    preadAll(d_->fd, &last, 1, static_cast<off_t>(size - 1), d_->path);
    return size - end - (last == '\x1A' ? 1 : 0);
}

Stamp Table::stamp() {
    d_->requireOpen();
    struct stat st;
    if (::fstat(d_->fd, &st) != 0) throw Error(ErrorCode::Io, d_->path, "Error al leer la tabla: " + sysMessage());
    Stamp s;
    s.size = static_cast<uint64_t>(st.st_size);
    s.records = d_->refreshCount();
    s.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.inode = st.st_ino;
    return s;
}

Record Table::read(size_t recno) {
    d_->checkRecno(recno);
    std::string row(d_->recordLength, '\0');
    preadAll(d_->fd, row.data(), row.size(), d_->rowOffset(recno), d_->path);
    // Called for its check alone: a damaged mark throws, but a deleted row is still returned.
    d_->deletedMark(row[0], recno);
    return RowView(d_->schema, row.data(), recno).record();
}

// Gives the bytes as stored, and unlike read does not check the delete mark.
std::string Table::readRaw(size_t recno) {
    d_->checkRecno(recno);
    std::string row(d_->recordLength, '\0');
    preadAll(d_->fd, row.data(), row.size(), d_->rowOffset(recno), d_->path);
    return row;
}

bool Table::isDeleted(size_t recno) {
    d_->checkRecno(recno);
    char c;
    preadAll(d_->fd, &c, 1, d_->rowOffset(recno), d_->path);
    return d_->deletedMark(c, recno);
}

// Visits the live rows counted at the start, in order, until fn returns false. Each view points
// into a buffer that the next chunk overwrites, so fn must copy what it wants to keep. Rows
// appended during the pass are not seen.
void Table::scan(const std::function<bool(const RowView&)>& fn) {
    size_t n = d_->refreshCount();
    const size_t rl = static_cast<size_t>(d_->recordLength);
    const size_t perChunk = std::max<size_t>(1, kScanChunk / rl);
    std::string buf(std::min(n, perChunk) * rl, '\0');
    for (size_t start = 0; start < n; start += perChunk) {
        size_t rows = std::min(perChunk, n - start);
        preadAll(d_->fd, buf.data(), rows * rl, d_->rowOffset(start), d_->path);
        for (size_t i = 0; i < rows; ++i) {
            const char* p = buf.data() + i * rl;
            if (d_->deletedMark(*p, start + i)) continue;
            if (!fn(RowView(d_->schema, p, start + i))) return;
        }
    }
}

void Table::forEach(const std::function<void(const RowView&)>& fn) {
    scan([&](const RowView& r) { fn(r); return true; });
}

std::vector<Record> Table::readAll() {
    std::vector<Record> out;
    forEach([&](const RowView& r) { out.push_back(r.record()); });
    return out;
}

Record Table::blankRecord() const { return Record(d_->schema); }

size_t Table::append(const Record& rec) {
    d_->requireWritable();
    std::string row;
    d_->encode(rec, row);
    // A new row is always live, even when the record was read from a deleted one.
    row[0] = ' ';
    // Without a condition appendRows never returns empty, so the value can be taken directly.
    return *d_->appendRows(row, 1);
}

// The row is encoded before the lock is taken, to hold it briefly; `allowed` is asked afterwards,
// under the lock. An empty result means it said no and no row was added.
std::optional<size_t> Table::appendIf(const Record& rec, const std::function<bool()>& allowed) {
    d_->requireWritable();
    std::string row;
    d_->encode(rec, row);
    row[0] = ' ';
    return d_->appendRows(row, 1, allowed);
}

size_t Table::appendAll(const std::vector<Record>& recs) {
    d_->requireWritable();
    // appendRows needs at least one row, as it handles the first byte apart. The result is the
    // number that the next row would get.
    if (recs.empty()) return d_->refreshCount();
    std::string rows, row;
    rows.reserve(recs.size() * d_->recordLength);
    for (const Record& r : recs) {
        d_->encode(r, row);
        row[0] = ' ';
        rows += row;
    }
    // All rows go in under one lock with one change of the count, so readers that go by the count
    // see all of them or none.
    return *d_->appendRows(rows, recs.size());
}

// Replaces the whole row: when the record comes from another layout, columns it does not have
// become empty instead of keeping their stored value.
void Table::update(size_t recno, const Record& rec) {
    d_->requireWritable();
    d_->checkRecno(recno);
    RangeLock lock(d_->fd, kRecordLockBase + static_cast<off_t>(recno), d_->path);
    std::string row;
    d_->encode(rec, row);
    char flag;
    preadAll(d_->fd, &flag, 1, d_->rowOffset(recno), d_->path);
    row[0] = flag;   // an update never changes the delete mark
    pwriteAll(d_->fd, row.data(), row.size(), d_->rowOffset(recno), d_->path);
    d_->touchDate();
}

void Table::setValue(size_t recno, std::string_view name, const Value& v) {
    d_->requireWritable();
    d_->checkRecno(recno);
    int i = d_->schema->index(name);
    if (i < 0) throw Error(ErrorCode::NoSuchField, d_->path, "No existe el campo " + std::string(name));
    // Taken before the row is read, because the full row is written back. Otherwise two callers
    // setting different columns of one record could each undo the other's change.
    RangeLock lock(d_->fd, kRecordLockBase + static_cast<off_t>(recno), d_->path);
    std::string row(d_->recordLength, '\0');
    preadAll(d_->fd, row.data(), row.size(), d_->rowOffset(recno), d_->path);
    detail::encodeField(*d_->schema, i, v, row.data(), d_->memo.get(), d_->path);
    pwriteAll(d_->fd, row.data(), row.size(), d_->rowOffset(recno), d_->path);
    d_->touchDate();
}

void Table::markDeleted(size_t recno, bool deleted) {
    d_->requireWritable();
    d_->checkRecno(recno);
    char c = deleted ? '*' : ' ';
    pwriteAll(d_->fd, &c, 1, d_->rowOffset(recno), d_->path);
    d_->touchDate();
}

// Writes a complete new table file beside the old one and renames it over; the
// new file is locked the way this handle holds the old one before it appears.
static void replaceFile(Table::Impl& d, const std::vector<Field>& fields, Format format,
                        const std::function<void(const std::function<void(const Record&)>&, const std::shared_ptr<const Schema>&, detail::MemoStore*)>& produce,
                        const std::function<bool(std::string&)>& rawRows = {}) {
    // Rows come in one of two ways: rawRows hands over chunks already in the new layout until it
    // returns false, or else produce gets a function to put records, which are encoded here. The
    // handle keeps the old file until the new one is in place, so both can read the old rows
    // meanwhile.
    Layout l = makeLayout(fields, format, d.path);
    removeStaleTempsIn(folderOf(d.path));
    TempFile made = createSiblingTemp(d.path);
    const int fd = made.fd;
    const std::string& tmp = made.path;
    const std::string memoTarget = memoTargetFor(d.path, format, d.memoPath);
    std::string memoTmp;
    bool committed = false;
    try {
        // Has no descriptor; it only encodes records for the new layout, matching columns by name
        // and converting values where kinds differ.
        Table::Impl nd;
        nd.path = d.path;
        nd.format = format;
        nd.cp = d.cp;
        nd.headerLength = l.headerLength;
        nd.recordLength = l.recordLength;
        nd.fields = l.fields;
        nd.schema = std::make_shared<const Schema>(l.fields, d.cp, l.nullFlagsOffset, d.path);
        if (l.hasMemo) {
            TempFile memoFile = createSiblingTemp(memoTarget);
            memoTmp = memoFile.path;
            try {
                initMemoFile(memoFile.fd, memoTmp, memoKindOf(format));
            } catch (...) {
                ::close(memoFile.fd);
                throw;
            }
            ::close(memoFile.fd);
            // New rows store their memos in this fresh file, so memos that no new row refers to
            // are left behind with the old one.
            nd.memo = openMemoStore(memoTmp, memoKindOf(format), true);
        }
        // The header goes out with the first chunk and a count of 0; the real count is written
        // after the last row.
        std::string out = buildHeader(l, format, d.cp, 0);
        off_t written = 0;
        uint32_t rows = 0;
        std::string row;
        auto flush = [&] {
            pwriteAll(fd, out.data(), out.size(), written, tmp);
            written += static_cast<off_t>(out.size());
            out.clear();
        };
        if (rawRows) {
            std::string chunk;
            while (rawRows(chunk)) {
                out += chunk;
                rows += static_cast<uint32_t>(chunk.size() / l.recordLength);
                if (out.size() >= kScanChunk) flush();
            }
        } else {
            produce([&](const Record& r) {
                nd.encode(r, row);
                out += row;
                ++rows;
                if (out.size() >= kScanChunk) flush();
            }, nd.schema, nd.memo.get());
        }
        out += '\x1A';
        flush();
        unsigned char cnt[4];
        put32(cnt, rows);
        pwriteAll(fd, cnt, 4, 4, tmp);
        nd.memo.reset();
        // Locked before the rename, so whoever opens the table right after finds it in use and
        // cannot get in ahead of this handle.
        if (d.access == Access::Exclusive && !ofdLock(fd, F_WRLCK, kOpenLock, 1, false))
            throw Error(ErrorCode::Io, d.path, "No se pudo bloquear la tabla nueva: " + sysMessage());
        putInPlace(fd, tmp, d.path, memoTmp, memoTarget, committed);
        if (l.hasMemo) d.memoPath = memoTarget;
    } catch (...) {
        ::close(fd);
        if (!committed) {
            discardTemp(tmp);
            if (!memoTmp.empty()) discardTemp(memoTmp);
        }
        throw;
    }
    // From here the handle moves to the new file. Closing the old descriptor frees its lock, and
    // anyone who then gets that lock sees a different inode under the name and opens again.
    // Parsing leaves the handle as a fresh open would.
    d.memo.reset();
    ::close(d.fd);
    d.fd = fd;
    d.parse(d.path);
    d.openMemo();
}

void Table::pack() {
    d_->requireExclusive("Empaquetar");
    d_->refuseRowsBeyondCount();
    bool hasMemo = d_->memo != nullptr;
    // Memo references cannot be copied as bytes into a new memo file, so live rows are read as
    // records, all held in memory, and encoded again.
    if (hasMemo) {
        std::vector<Record> live = readAll();
        rewrite(live);
        return;
    }
    size_t n = d_->refreshCount();
    const size_t rl = static_cast<size_t>(d_->recordLength);
    const size_t perChunk = std::max<size_t>(1, kScanChunk / rl);
    size_t next = 0;
    std::string buf;
    // Same layout: live rows are copied byte for byte.
    replaceFile(*d_, d_->fields, d_->format, {}, [&](std::string& chunk) {
        chunk.clear();
        if (next >= n) return false;
        size_t rows = std::min(perChunk, n - next);
        buf.resize(rows * rl);
        preadAll(d_->fd, buf.data(), buf.size(), d_->rowOffset(next), d_->path);
        // Advanced before the loop, so the row number used in the check below is next - rows + i.
        next += rows;
        for (size_t i = 0; i < rows; ++i)
            if (!d_->deletedMark(buf[i * rl], next - rows + i)) chunk.append(buf, i * rl, rl);
        // True even when all rows of this range were deleted: an empty chunk is not the end.
        return true;
    });
}

// Needs no check for uncounted rows, since every row is to go. The producer puts nothing, so what
// remains is the header, the end mark and, with memo columns, an empty memo file.
void Table::zap() {
    d_->requireExclusive("Vaciar");
    replaceFile(*d_, d_->fields, d_->format, [](const auto&, const auto&, auto*) {});
}

void Table::rewrite(const std::vector<Record>& records) {
    d_->requireExclusive("Reescribir");
    d_->refuseRowsBeyondCount();
    // Records keep their own delete mark here, unlike in append.
    replaceFile(*d_, d_->fields, d_->format, [&](const std::function<void(const Record&)>& put, const auto&, auto*) {
        for (const Record& r : records) put(r);
    });
}

namespace {

// Writes the chunks of a new file on a helper thread while the producer fills the next
// one. The first failure comes back at the next hand-over or at the end.
class ChunkWriter {
public:
    ChunkWriter(int fd, std::string path) : fd_(fd), path_(std::move(path)), thread_([this] { run(); }) {}
    // The helper leaves only when no chunk is pending, so one handed over just before is still
    // written. A failure at that point has nobody to go to; call drain first to learn of it.
    ~ChunkWriter() {
        {
            std::lock_guard<std::mutex> l(m_);
            quit_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    ChunkWriter(const ChunkWriter&) = delete;
    ChunkWriter& operator=(const ChunkWriter&) = delete;

    // Takes the chunk to write at `at`, leaving an empty buffer in its place.
    void write(std::string& chunk, off_t at) {
        std::unique_lock<std::mutex> l(m_);
        // At most one chunk is pending, so a producer faster than the disk waits here and memory
        // stays bounded.
        changed_.wait(l, [&] { return !busy_; });
        // The failure is never cleared, so each later hand-over throws it again.
        if (failed_) std::rethrow_exception(failed_);
        // The two buffers change places, so their memory is reused from chunk to chunk.
        chunk_.swap(chunk);
        chunk.clear();
        at_ = at;
        busy_ = true;
        changed_.notify_all();
    }
    // Waits until every chunk is written.
    void drain() {
        std::unique_lock<std::mutex> l(m_);
        changed_.wait(l, [&] { return !busy_; });
        if (failed_) std::rethrow_exception(failed_);
    }

private:
    void run() {
        std::unique_lock<std::mutex> l(m_);
        for (;;) {
            changed_.wait(l, [&] { return busy_ || quit_; });
            if (!busy_) return;
            // The write runs unlocked so the producer can go on. That works because chunk_ and at_
            // belong to this thread while busy_ is set.
            l.unlock();
            try {
                pwriteAll(fd_, chunk_.data(), chunk_.size(), at_, path_);
                // Start writing to disk now, so that the flush before the rename has little
                // left; that flush is the one whose failure counts.
                ::sync_file_range(fd_, at_, static_cast<off_t>(chunk_.size()), SYNC_FILE_RANGE_WRITE);
            } catch (...) {
                l.lock();
                failed_ = std::current_exception();
                l.unlock();
            }
            l.lock();
            busy_ = false;
            changed_.notify_all();
        }
    }

    int fd_;
    std::string path_;
    std::mutex m_;
    std::condition_variable changed_;
    std::string chunk_;
    off_t at_ = 0;
    bool busy_ = false, quit_ = false;
    std::exception_ptr failed_;
    // Declared last: the thread starts in the constructor and uses the members above, which must
    // exist by then.
    std::thread thread_;
};

// Streams the rows of a rebuild into the new file, a chunk at a time.
class FileRowSink : public RowSink {
public:
    FileRowSink(Table::Impl& nd, int fd, std::string tmp, std::string header)
        : nd_(nd), fd_(fd), tmp_(std::move(tmp)), out_(std::move(header)), writer_(fd, tmp_) {}

    const std::shared_ptr<const Schema>& schema() const override { return nd_.schema; }
    std::string blankRow() const override {
        std::string row;
        nd_.encode(Record(nd_.schema), row);
        return row;
    }
    // Only the length is checked. The caller must supply a full row in this layout, delete mark
    // first.
    void putRaw(std::string_view row) override {
        if (row.size() != static_cast<size_t>(nd_.recordLength))
            throw Error(ErrorCode::BadValue, nd_.path, "Registro de largo distinto al de la tabla nueva");
        out_.append(row);
        added(1);
    }
    void putRows(std::string_view rows) override {
        if (rows.size() % static_cast<size_t>(nd_.recordLength) != 0)
            throw Error(ErrorCode::BadValue, nd_.path, "Registro de largo distinto al de la tabla nueva");
        out_.append(rows);
        added(rows.size() / static_cast<size_t>(nd_.recordLength));
    }
    void put(const Record& rec) override {
        nd_.encode(rec, row_);
        out_ += row_;
        added(1);
    }
    // Encodes one value into a row the caller holds, usually one from blankRow. There is no memo
    // store to pass, as rebuild refuses memo columns.
    void encode(char* row, int field, const Value& v) const override {
        detail::encodeField(*nd_.schema, field, v, row, nullptr, nd_.path);
    }
    size_t rows() const override { return rows_; }

    // Ends the file: end mark, then the row count in the header.
    void finish() {
        out_ += '\x1A';
        flush();
        // Every row must be written, and any failure known, before the header counts them.
        writer_.drain();
        unsigned char cnt[4];
        put32(cnt, static_cast<uint32_t>(rows_));
        pwriteAll(fd_, cnt, 4, 4, tmp_);
    }

private:
    void added(size_t n) {
        // The header keeps the count in 32 bits.
        if ((rows_ += n) > 0xFFFFFFFFull) throw Error(ErrorCode::ValueTooWide, nd_.path, "La tabla no admite más registros");
        if (out_.size() >= kScanChunk) flush();
    }
    void flush() {
        // The position starts at 0 and the first chunk begins with the header, so it is always the
        // offset in the file. write leaves out_ empty for the next rows.
        const off_t at = written_;
        written_ += static_cast<off_t>(out_.size());
        writer_.write(out_, at);
    }

    Table::Impl& nd_;
    int fd_;
    std::string tmp_;
    std::string out_;
    std::string row_;
    off_t written_ = 0;
    uint64_t rows_ = 0;
    // Declared last and so destroyed first. If filling fails, its thread has ended before rebuild
    // closes the descriptor it writes to.
    ChunkWriter writer_;
};

}  // namespace

void Table::rebuild(std::vector<Field> fields, const std::function<void(RowSink&)>& fill) {
    d_->requireExclusive("Reconstruir");
    d_->refuseRowsBeyondCount();
    for (Field& f : fields) {
        if (f.type == FieldType::Memo)
            throw Error(ErrorCode::BadValue, d_->path, "La reconstrucción no admite campos memo (" + f.name + ")");
        f.offset = 0;
    }
    if (fields.empty()) throw Error(ErrorCode::BadValue, d_->path, "Una tabla necesita al menos un campo");
    Layout l = makeLayout(std::move(fields), d_->format, d_->path);
    removeStaleTempsIn(folderOf(d_->path));
    TempFile made = createSiblingTemp(d_->path);
    const int fd = made.fd;
    const std::string& tmp = made.path;
    try {
        Table::Impl nd;
        nd.path = d_->path;
        nd.format = d_->format;
        nd.cp = d_->cp;
        nd.headerLength = l.headerLength;
        nd.recordLength = l.recordLength;
        nd.fields = l.fields;
        nd.schema = std::make_shared<const Schema>(l.fields, d_->cp, l.nullFlagsOffset, d_->path);
        FileRowSink sink(nd, fd, tmp, buildHeader(l, d_->format, d_->cp, 0));
        // The handle still has the old file here, so the callback can read the old rows while it
        // puts the new ones.
        fill(sink);
        sink.finish();
        if (!ofdLock(fd, F_WRLCK, kOpenLock, 1, false))
            throw Error(ErrorCode::Io, d_->path, "No se pudo bloquear la tabla nueva: " + sysMessage());
        durableRename(fd, tmp, d_->path);
    } catch (...) {
        ::close(fd);
        discardTemp(tmp);
        throw;
    }
    // The new table has no memo columns, so the old store is dropped and openMemo below finds
    // nothing to open.
    d_->memo.reset();
    d_->memoPath.clear();
    ::close(d_->fd);
    d_->fd = fd;
    d_->parse(d_->path);
    d_->openMemo();
}

void Table::alter(const std::vector<AlterStep>& steps) {
    d_->requireExclusive("Modificar la estructura");
    d_->refuseRowsBeyondCount();
    // Steps work on a copy and in order, so a later one sees the columns that earlier ones added
    // or dropped. A step that fails leaves the table as it was.
    std::vector<Field> next = d_->fields;
    for (const AlterStep& s : steps) {
        auto it = std::find_if(next.begin(), next.end(), [&](const Field& f) { return sameName(f.name, s.field.name); });
        switch (s.kind) {
        case AlterStep::Kind::Add:
            if (it != next.end()) throw Error(ErrorCode::BadValue, d_->path, "El campo " + s.field.name + " ya existe");
            next.push_back(s.field);
            break;
        case AlterStep::Kind::Drop:
            if (it == next.end()) throw Error(ErrorCode::NoSuchField, d_->path, "No existe el campo " + s.field.name);
            next.erase(it);
            break;
        case AlterStep::Kind::Redefine:
            // The new definition takes the old one's place in the order of columns. Since it was
            // found by name, this step changes kind or width but does not rename.
            if (it == next.end()) throw Error(ErrorCode::NoSuchField, d_->path, "No existe el campo " + s.field.name);
            *it = s.field;
            break;
        }
    }
    if (next.empty()) throw Error(ErrorCode::BadValue, d_->path, "Una tabla necesita al menos un campo");
    // Every row is read first: values that do not fit the new layout abort before anything is replaced.
    size_t n = d_->refreshCount();
    replaceFile(*d_, next, d_->format, [&](const std::function<void(const Record&)>& put, const auto&, auto*) {
        for (size_t i = 0; i < n; ++i) {
            // Reads by number and not with forEach, so deleted rows are carried over too, with
            // their mark.
            Record r = read(i);
            put(r);
        }
    });
}

int Table::mode() const {
    d_->requireOpen();
    struct stat st;
    if (::fstat(d_->fd, &st) != 0) throw Error(ErrorCode::Io, d_->path, "Error al leer la tabla: " + sysMessage());
    return static_cast<int>(st.st_mode & 0777);
}

void Table::copyTo(const std::string& path, Format format, const std::vector<std::string>& columns,
                   const std::function<bool(const RowView&)>& filter) {
    // Copies live rows only. Columns are resolved before the new file is made, so a wrong name
    // fails without touching the target; values then find their column by name and are converted
    // if dBase III needs another kind.
    std::vector<Field> chosen;
    if (columns.empty()) chosen = d_->fields;
    else
        for (const std::string& c : columns) chosen.push_back(field(c));
    if (format == Format::DBase3) chosen = dbase3Fields(chosen);
    for (Field& f : chosen) f.offset = 0;
    Table out = Table::create(path, chosen, format, d_->cp, Access::Exclusive);
    const auto same = static_cast<mode_t>(mode());
    // The memo file is a file of its own and needs the same permissions, or it could be readable
    // by others when the table is not.
    if (::fchmod(out.d_->fd, same) != 0 || (!out.d_->memoPath.empty() && ::chmod(out.d_->memoPath.c_str(), same) != 0))
        throw Error(ErrorCode::Io, out.path(), "No se pudieron dar a la copia los permisos de la tabla: " + sysMessage());
    std::vector<Record> batch;
    auto flush = [&] {
        out.appendAll(batch);
        batch.clear();
    };
    forEach([&](const RowView& r) {
        if (filter && !filter(r)) return;
        batch.push_back(r.record());
        // One lock and one change of the count for 4096 rows, instead of for each row.
        if (batch.size() >= 4096) flush();
    });
    flush();
}

void Table::flush() {
    d_->requireOpen();
    if (::fsync(d_->fd) != 0) throw Error(ErrorCode::Io, d_->path, "No se pudo grabar en disco: " + sysMessage());
    if (d_->memo) {
        // Any descriptor of the memo file puts its written blocks on disk.
        int mfd = ::open(d_->memoPath.c_str(), O_RDONLY | O_CLOEXEC);
        if (mfd < 0 || ::fsync(mfd) != 0) {
            // Taken before the close below, which could change errno.
            const std::string why = sysMessage();
            if (mfd >= 0) ::close(mfd);
            throw Error(ErrorCode::Io, d_->memoPath, "No se pudo grabar en disco: " + why);
        }
        ::close(mfd);
    }
}

void Table::close() {
    // A table that was moved from has no state, and closing it does nothing.
    if (d_) d_->closeFd();
}

std::vector<Field> dbase3Fields(const std::vector<Field>& fields) {
    std::vector<Field> out;
    for (Field f : fields) {
        // makeLayout refuses nullable columns in dBase III.
        f.nullable = false;
        switch (f.type) {
        case FieldType::DateTime: f = Field::character(f.name, 19); break;
        // 11 characters hold the longest 32-bit integer, -2147483648.
        case FieldType::Integer: f = Field::numeric(f.name, 11, 0); break;
        case FieldType::Currency: f = Field::numeric(f.name, 20, 4); break;
        // 20 is the widest number makeLayout accepts. A column with no decimals declared gets 6,
        // so that fractions are not dropped.
        case FieldType::Double: f = Field::numeric(f.name, 20, f.decimals ? f.decimals : 6); break;
        case FieldType::Memo: f = Field::character(f.name, 254); break;
        default: break;
        }
        out.push_back(f);
    }
    return out;
}

}  // namespace dbf
