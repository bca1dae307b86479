/*
 * Keeps a sorted copy of a table's key columns beside the record numbers they came from, and finds
 * rows by binary search over it. Keys are fixed-width byte strings compared with memcmp, so
 * building and searching must encode a value identically. openOrBuild loads a saved index only
 * when its layout, key columns, stamp, checksum and order all hold, and otherwise builds a new one
 * and tries to save it. Each lookup first calls refresh, which rebuilds when the table's stamp has
 * changed, and then leaves out deleted rows.
 */
#include "dbf/index.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

#include "dbf/detail.h"
#include "dbf/files.h"
#include "dbf/temp_files.h"

namespace dbf {
namespace {

constexpr char kMagic[8] = {'V', 'A', 'K', 'I', 'D', 'X', '0', '1'};

// Decides between the 8-byte sortable form and the column's raw bytes. partLength, build and key
// all ask here, so a type moved from one group to the other changes the width and the content of
// its keys together.
bool numericKey(const Field& f) {
    switch (f.type) {
    case FieldType::Numeric: case FieldType::Float: case FieldType::Integer:
    case FieldType::Currency: case FieldType::Double:
        return true;
    default:
        return false;
    }
}

size_t partLength(const Field& f) { return numericKey(f) ? 8 : static_cast<size_t>(f.length); }

// Doubles as 8 bytes whose byte order is their numeric order.
void putSortableNumber(std::string& out, double d) {
    // Negative zero compares equal to zero but has its sign bit set; this gives both the same key.
    if (d == 0) d = 0;
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    // A positive number gets its top bit set, and a negative one has all bits inverted, so that
    // larger magnitudes sort lower. The leading bytes become 3F FF for -2, 40 0F for -1 and BF F0
    // for 1.
    bits = (bits & 0x8000000000000000ull) ? ~bits : (bits | 0x8000000000000000ull);
    for (int i = 7; i >= 0; --i) out += static_cast<char>((bits >> (i * 8)) & 0xFF);
}

uint64_t fnv(const char* p, size_t n, uint64_t h = 1469598103934665603ull) {
    for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<unsigned char>(p[i])) * 1099511628211ull;
    return h;
}

struct Writer {
    std::string buf;
    void u64(uint64_t v) { for (int i = 0; i < 8; ++i) buf += static_cast<char>((v >> (i * 8)) & 0xFF); }
    void u32(uint32_t v) { for (int i = 0; i < 4; ++i) buf += static_cast<char>((v >> (i * 8)) & 0xFF); }
};

// Once a read runs past the end, ok stays false and every later read gives zero or an empty string
// without moving. A caller can therefore read a run of values and check ok once. The buffer is
// held by reference and must outlive the reader.
struct Reader {
    const std::string& buf;
    size_t pos = 0;
    bool ok = true;
    bool need(size_t n) { if (pos + n > buf.size()) ok = false; return ok; }
    uint64_t u64() {
        if (!need(8)) return 0;
        uint64_t v = 0;
        for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(buf[pos + i]);
        pos += 8;
        return v;
    }
    uint32_t u32() {
        if (!need(4)) return 0;
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(buf[pos + i]);
        pos += 4;
        return v;
    }
    std::string bytes(size_t n) {
        if (!need(n)) return {};
        std::string s = buf.substr(pos, n);
        pos += n;
        return s;
    }
};

}  // namespace

Index Index::build(Table& table, std::vector<std::string> keyFields) {
    Index ix;
    std::vector<int> cols;
    for (const std::string& name : keyFields) {
        int i = table.fieldIndex(name);
        if (i < 0) throw Error(ErrorCode::NoSuchField, table.path(), "No existe el campo " + name + " para el índice");
        cols.push_back(i);
        ix.keyLength_ += partLength(table.fields()[i]);
    }
    ix.keyFields_ = std::move(keyFields);
    // Taken before the rows are read, so that a change the stamp notices during the scan makes the
    // next refresh rebuild.
    ix.stamp_ = table.stamp();
    std::string keys;
    std::vector<uint32_t> recnos;
    keys.reserve(table.recordCount() * ix.keyLength_);
    table.forEach([&](const RowView& r) {
        for (int c : cols) {
            const Field& f = r.schema().fields()[c];
            // Each row must add exactly keyLength_ bytes, since key i is later found at i *
            // keyLength_. Text is taken as stored, so it sorts by the bytes of the table's code
            // page, not by alphabet.
            if (numericKey(f)) putSortableNumber(keys, r.value(c).number());
            else keys.append(r.raw(c));
        }
        recnos.push_back(static_cast<uint32_t>(r.recno()));
    });
    const size_t kl = ix.keyLength_;
    std::vector<uint32_t> order(recnos.size());
    std::iota(order.begin(), order.end(), 0u);
    // Positions are sorted instead of the keys themselves. Being stable, the sort leaves rows with
    // equal keys in the order the scan met them, which inOrder expects to be rising record
    // numbers.
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        return std::memcmp(keys.data() + a * kl, keys.data() + b * kl, kl) < 0;
    });
    ix.keys_.resize(keys.size());
    ix.recnos_.resize(recnos.size());
    for (size_t i = 0; i < order.size(); ++i) {
        std::memcpy(ix.keys_.data() + i * kl, keys.data() + order[i] * kl, kl);
        ix.recnos_[i] = recnos[order[i]];
    }
    return ix;
}

// The layout must match what openOrBuild reads. With one key column called NAME the keys start at
// byte 60: 8 of magic, 32 of stamp, 4 for the column count, 4 + 4 for the name, 4 for the key
// length and 4 for the row count. The record numbers follow the keys, and the checksum of
// everything before it closes the file.
void Index::save(const std::string& idxPath) const {
    Writer w;
    w.buf.append(kMagic, 8);
    w.u64(stamp_.size);
    w.u64(stamp_.records);
    w.u64(static_cast<uint64_t>(stamp_.mtimeNs));
    w.u64(stamp_.inode);
    w.u32(static_cast<uint32_t>(keyFields_.size()));
    for (const std::string& f : keyFields_) {
        w.u32(static_cast<uint32_t>(f.size()));
        w.buf += f;
    }
    w.u32(static_cast<uint32_t>(keyLength_));
    w.u32(static_cast<uint32_t>(recnos_.size()));
    w.buf += keys_;
    for (uint32_t r : recnos_) w.u32(r);
    w.u64(fnv(w.buf.data(), w.buf.size()));
    TempFile made = createSiblingTemp(idxPath);
    const int fd = made.fd;
    const std::string& tmp = made.path;
    size_t done = 0;
    while (done < w.buf.size()) {
        ssize_t r = ::write(fd, w.buf.data() + done, w.buf.size() - done);
        if (r <= 0) {
            ::close(fd);
            discardTemp(tmp);
            throw Error(ErrorCode::Io, idxPath, "No se pudo grabar el índice");
        }
        done += static_cast<size_t>(r);
    }
    try {
        durableRename(fd, tmp, idxPath);
    } catch (...) {
        ::close(fd);
        discardTemp(tmp);
        throw;
    }
    ::close(fd);
}

Index Index::openOrBuild(Table& table, const std::string& idxPath, std::vector<std::string> keyFields) {
    // An index present under another letter case is read, and on a rebuild replaced, under its own
    // spelling, so no second file appears beside it.
    std::string path = findNoCase(idxPath).value_or(idxPath);
    std::string buf;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        char chunk[65536];
        ssize_t r;
        while ((r = ::read(fd, chunk, sizeof chunk)) > 0) buf.append(chunk, static_cast<size_t>(r));
        ::close(fd);
    }
    if (buf.size() > 16 && std::memcmp(buf.data(), kMagic, 8) == 0) {
        Reader rd{buf};
        rd.pos = 8;
        Index ix;
        ix.stamp_.size = rd.u64();
        ix.stamp_.records = rd.u64();
        ix.stamp_.mtimeNs = static_cast<int64_t>(rd.u64());
        ix.stamp_.inode = rd.u64();
        uint32_t nf = rd.u32();
        for (uint32_t i = 0; i < nf && rd.ok && i < 64; ++i) ix.keyFields_.push_back(rd.bytes(rd.u32()));
        ix.keyLength_ = rd.u32();
        uint32_t n = rd.u32();
        // The counts must account for every remaining byte before anything is sized by them: 3
        // rows with 10-byte keys need 3 * (10 + 4) + 8 = 50 bytes.
        bool sizes = rd.ok && ix.keyLength_ > 0 && static_cast<uint64_t>(n) * (ix.keyLength_ + 4) + 8 == buf.size() - rd.pos;
        bool same = sizes && ix.keyFields_.size() == keyFields.size() &&
                    std::equal(keyFields.begin(), keyFields.end(), ix.keyFields_.begin(),
                               [](const std::string& a, const std::string& b) { return sameName(a, b); });
        // The width is worked out again from the table's present columns, so keys saved when a
        // column was 10 wide are refused once it is 12.
        size_t expected = 0;
        if (same)
            for (const std::string& name : keyFields) expected += partLength(table.field(name));
        if (same && expected == ix.keyLength_ && ix.stamp_ == table.stamp() &&
            fnv(buf.data(), buf.size() - 8) == Reader{buf, buf.size() - 8}.u64()) {
            ix.keys_ = rd.bytes(static_cast<size_t>(n) * ix.keyLength_);
            ix.recnos_.resize(n);
            for (uint32_t i = 0; i < n; ++i) ix.recnos_[i] = rd.u32();
            ix.keyFields_ = std::move(keyFields);
            if (ix.inOrder()) return ix;
            // The names were moved into the rejected index; the build below needs them back.
            keyFields = std::move(ix.keyFields_);
        }
    }
    Index ix = build(table, std::move(keyFields));
    try {
        ix.save(path);
    } catch (const Error&) {
        // A folder we cannot write to still gets a working index in memory.
    }
    return ix;
}

// Seeks search by halves: keys out of order would find wrong rows.
bool Index::inOrder() const {
    const size_t kl = keyLength_;
    for (size_t i = 1; i < recnos_.size(); ++i) {
        int c = std::memcmp(keys_.data() + (i - 1) * kl, keys_.data() + i * kl, kl);
        // Equal keys must have strictly rising record numbers, which also refuses a row listed
        // twice under one key.
        if (c > 0 || (c == 0 && recnos_[i - 1] >= recnos_[i])) return false;
    }
    return true;
}

// Rebuilds in memory only; the file on disk keeps its old stamp until openOrBuild finds the
// mismatch and saves again.
void Index::refresh(Table& table) {
    if (table.stamp() == stamp_) return;
    *this = build(table, keyFields_);
}

// Encodes search values the way build encodes rows. Missing parts take the column's empty value.
// An empty result means that nothing can match, which seek and seekAll recognise by its length.
std::string Index::key(Table& table, const std::vector<Value>& parts) const {
    std::string k;
    for (size_t i = 0; i < keyFields_.size(); ++i) {
        const Field& f = table.field(keyFields_[i]);
        Value v = i < parts.size() ? parts[i] : detail::emptyValue(f);
        if (numericKey(f)) {
            double d = v.number();
            // Text that is no number can equal no stored key.
            if (v.isText() && !detail::parseNumeric(v.text().data(), static_cast<int>(v.text().size()), d)) return std::string();
            putSortableNumber(k, d);
            continue;
        }
        std::string enc;
        if (v.isText()) {
            // Text the code page cannot express becomes one byte longer than the column, so the
            // length test below turns it into no match.
            enc = encode(table.codePage(), v.text()).value_or(std::string(f.length + 1, '\xFF'));
        } else if (v.isDate() || v.isDateTime()) {
            Date d = v.date();
            char b[16];
            if (d.empty()) enc = "        ";
            else { std::snprintf(b, sizeof b, "%04d%02d%02d", d.year, d.month, d.day); enc = b; }
        } else if (v.isLogical()) {
            enc = v.logical() ? "T" : "F";
        }
        size_t n = enc.size();
        while (n > static_cast<size_t>(f.length) && enc[n - 1] == ' ') --n;
        // Only spaces beyond the column's width are dropped, then short values are padded. In a
        // 5-wide column AB becomes AB and three spaces, while ABCDEF is refused.
        enc.resize(n);
        if (enc.size() > static_cast<size_t>(f.length)) {
            // Longer than the column: it can equal no stored key.
            return std::string();
        }
        enc.resize(f.length, ' ');
        k += enc;
    }
    return k;
}

// Returns the half-open run of positions whose keys begin with k. For keys A, B, B, C and k = B it
// gives {1, 3}; for an absent key both ends are equal. An empty k compares zero bytes, so it
// matches every position.
std::pair<size_t, size_t> Index::range(std::string_view k) const {
    const size_t kl = keyLength_;
    size_t n = recnos_.size();
    size_t lo = 0, hi = n;
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        if (std::memcmp(keys_.data() + mid * kl, k.data(), std::min(kl, k.size())) < 0) lo = mid + 1;
        else hi = mid;
    }
    size_t first = lo;
    hi = n;
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        if (std::memcmp(keys_.data() + mid * kl, k.data(), std::min(kl, k.size())) <= 0) lo = mid + 1;
        else hi = mid;
    }
    return {first, lo};
}

std::optional<size_t> Index::seek(Table& table, const std::vector<Value>& parts) {
    refresh(table);
    std::string k = key(table, parts);
    if (k.size() != keyLength_) return std::nullopt;
    // Several rows may share the key, and the first may be deleted, so the run is walked until a
    // live one turns up.
    auto [b, e] = range(k);
    for (size_t i = b; i < e; ++i)
        if (recnos_[i] < table.recordCount() && !table.isDeleted(recnos_[i])) return recnos_[i];
    return std::nullopt;
}

std::vector<size_t> Index::seekAll(Table& table, const std::vector<Value>& parts) {
    refresh(table);
    std::vector<size_t> out;
    std::string k = key(table, parts);
    if (k.size() != keyLength_) return out;
    auto [b, e] = range(k);
    for (size_t i = b; i < e; ++i)
        if (recnos_[i] < table.recordCount() && !table.isDeleted(recnos_[i])) out.push_back(recnos_[i]);
    return out;
}

std::vector<size_t> Index::prefix(Table& table, std::string_view utf8Prefix) {
    refresh(table);
    std::vector<size_t> out;
    auto enc = encode(table.codePage(), utf8Prefix);
    // Unlike in key, nothing is padded: the bytes are matched against the start of the whole key,
    // so a prefix that runs on into a second column must include the first one's padding.
    if (!enc || enc->size() > keyLength_) return out;
    auto [b, e] = range(*enc);
    for (size_t i = b; i < e; ++i)
        if (recnos_[i] < table.recordCount() && !table.isDeleted(recnos_[i])) out.push_back(recnos_[i]);
    return out;
}

std::vector<size_t> Index::ordered(Table& table) {
    refresh(table);
    std::vector<size_t> out;
    out.reserve(recnos_.size());
    // A record number is compared with the count before isDeleted is asked about it, since numbers
    // loaded from a file are not checked against the table on loading.
    const size_t count = table.recordCount();
    for (uint32_t r : recnos_)
        if (r < count && !table.isDeleted(r)) out.push_back(r);
    return out;
}

}  // namespace dbf
