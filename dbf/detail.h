// Engine internals shared by the table, its rows and its indexes: how one column's
// bytes turn into a value and back.
#pragma once

#include <cstdint>
#include <cstring>
#include <sys/types.h>
#include <string>
#include <string_view>

#include "dbf/record.h"
#include "dbf/value.h"

namespace dbf::detail {

inline uint16_t le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t le32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void put16(unsigned char* p, uint32_t v) { p[0] = v & 0xFF; p[1] = (v >> 8) & 0xFF; }
inline void put32(unsigned char* p, uint32_t v) {
    p[0] = v & 0xFF; p[1] = (v >> 8) & 0xFF; p[2] = (v >> 16) & 0xFF; p[3] = (v >> 24) & 0xFF;
}

// Reads exactly n bytes at an offset of a table file; a file that ends before is damaged.
void preadAll(int fd, void* buf, size_t n, off_t off, const std::string& path);

// Memo text lives in a side file; a store reads and appends its blocks.
class MemoStore {
public:
    virtual ~MemoStore() = default;
    virtual std::string read(const char* fieldBytes, int length) const = 0;
    // Writes the text and the reference to it into the column bytes.
    virtual void write(const std::string& bytes, char* fieldBytes, int length) = 0;
};

// Numbers in N and F columns: "." decimal point, blanks for empty (read as 0). False,
// with 0, for anything else.
bool parseNumeric(const char* p, int length, double& out);
// A D column's 8 bytes: YYYYMMDD of a real day, or blanks (or zeros) for the empty date.
bool parseDate(const char* p, Date& out);

// Throws Error (Damaged) naming the table, the row and the column of a stored value that
// is not what its column says.
[[noreturn]] void badStored(const Schema& s, int field, size_t recno, const char* what, std::string_view bytes);

// Throws Error (Damaged) for a row whose delete mark is neither blank nor "*".
[[noreturn]] void badDeleteMark(char mark, size_t recno, const std::string& path);

// One column of a stored row as a value; `recno` names the row in errors.
Value decodeField(const Schema& s, int field, const char* record, const MemoStore* memo, size_t recno);
// Throws Error with the given path on a value that does not fit.
void encodeField(const Schema& s, int field, const Value& v, char* record, MemoStore* memo,
                 const std::string& path);

// The empty value of a column's kind.
Value emptyValue(const Field& f);

// Whether a value must be converted before it can be stored in a column of this kind.
bool needsConversion(const Value& v, const Field& to);

// A value turned into another column's kind, for alter and copies. Throws on failure.
Value convertValue(const Value& v, const Field& to, const std::string& path);

}  // namespace dbf::detail
