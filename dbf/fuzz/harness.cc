/*
 * Splits one input into at most three files, writes them to a folder and drives the table through
 * full reads, index searches and a pack. Control starts in run, which opens the table twice:
 * read-only for the reads and the index, then exclusively for the pack. The folder may be reused
 * between inputs, so leftovers of the previous one are overwritten or removed before the first
 * open. An engine Error ends only the pass it came from; any other exception leaves run.
 */
#include "dbf/fuzz/harness.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "dbf/index.h"
#include "dbf/table.h"

namespace dbf::fuzz {
namespace {

void writeFile(const std::string& path, std::string_view bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (w <= 0) break;
        done += static_cast<size_t>(w);
    }
    ::close(fd);
}

// Must give the same number as the function of this name in dbf/index.cc: with another start value
// or multiplier the checksum would not match, and the index would be rebuilt instead of loaded.
uint64_t fnv(const char* p, size_t n) {
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<unsigned char>(p[i])) * 1099511628211ull;
    return h;
}

// Lowest byte first, as the index file stores its numbers: 258 goes in as 2, 1 and six zeros. The
// caller makes sure that eight bytes exist at the offset.
void put64(std::string& s, size_t at, uint64_t v) {
    for (int i = 0; i < 8; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

uint32_t le32(std::string_view s, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
    return v;
}

// The key columns an index file names, when the table has them all.
std::vector<std::string> keyColumns(std::string_view idx, const Table& t) {
    std::vector<std::string> names;
    // The name count follows 8 bytes of magic and four 8-byte stamp values: 8 + 32 = 40.
    size_t pos = 40;
    if (idx.size() < pos + 4) return names;
    uint32_t n = le32(idx, pos);
    pos += 4;
    for (uint32_t i = 0; i < n && i < 4; ++i) {
        if (idx.size() < pos + 4) return {};
        uint32_t len = le32(idx, pos);
        pos += 4;
        if (len > 10 || idx.size() < pos + len) return {};
        names.emplace_back(idx.substr(pos, len));
        pos += len;
        if (!t.hasField(names.back())) return {};
    }
    return names;
}

void readEverything(Table& t) {
    t.forEach([](const RowView& r) {
        for (size_t i = 0; i < r.schema().size(); ++i) r.value(static_cast<int>(i));
    });
    const size_t n = t.recordCount();
    for (size_t i = 0; i < n && i < 4; ++i) {
        t.readRaw(i);
        t.read(i);
    }
}

void useIndex(Table& t, std::string idx, const std::string& path) {
    std::vector<std::string> key = keyColumns(idx, t);
    if (key.empty()) key = {t.fields()[0].name};
    // The fuzzer cannot forge the table's stamp and the checksum: they are set here, so
    // the rest of the file is parsed and trusted as a matching index would be.
    if (idx.size() >= 48) {
        // The 48 bytes are 40 of header and 8 of checksum, so the two never overlap. The checksum
        // goes in last because it covers the stamp.
        Stamp s = t.stamp();
        put64(idx, 8, s.size);
        put64(idx, 16, s.records);
        put64(idx, 24, static_cast<uint64_t>(s.mtimeNs));
        put64(idx, 32, s.inode);
        put64(idx, idx.size() - 8, fnv(idx.data(), idx.size() - 8));
    }
    writeFile(path, idx);
    Index ix = Index::openOrBuild(t, path, key);
    std::vector<size_t> order = ix.ordered(t);
    std::vector<Value> first;
    if (!order.empty()) {
        Record r = t.read(order.front());
        for (const std::string& k : key) first.push_back(r[k]);
    }
    ix.seek(t, first);
    ix.seekAll(t, first);
    ix.prefix(t, "A");
    ix.prefix(t, "");
}

}  // namespace

std::vector<std::string_view> parts(std::string_view input) {
    std::vector<std::string_view> out;
    for (;;) {
        size_t at = input.find(kSeparator);
        // After two cuts the rest goes whole into the third part, separators included. An empty
        // input still gives one empty part, so p[0] exists in run.
        if (at == std::string_view::npos || out.size() == 2) {
            out.push_back(input);
            return out;
        }
        out.push_back(input.substr(0, at));
        input.remove_prefix(at + kSeparator.size());
    }
}

std::string join(const std::vector<std::string>& ps) {
    std::string out;
    for (size_t i = 0; i < ps.size(); ++i) out += (i ? std::string(kSeparator) : std::string()) + ps[i];
    return out;
}

void run(std::string_view input, const std::string& dir) {
    const std::vector<std::string_view> p = parts(input);
    const std::string table = dir + "/t.dbf";
    writeFile(table, p[0]);
    for (const char* ext : {"/t.fpt", "/t.dbt"}) {
        if (p.size() > 1) writeFile(dir + ext, p[1]);
        else ::unlink((dir + ext).c_str());
    }
    ::unlink((dir + "/t.idx").c_str());
    try {
        Table t = Table::open(table, Access::ReadOnly);
        readEverything(t);
        if (p.size() > 2) useIndex(t, std::string(p[2]), dir + "/t.idx");
    } catch (const Error&) {
    }
    // A pack reads the file once more, its own way (rows beyond the count, raw rows).
    try {
        Table t = Table::open(table, Access::Exclusive);
        t.pack();
        readEverything(t);
    } catch (const Error&) {
    }
}

}  // namespace dbf::fuzz
