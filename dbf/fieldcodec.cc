// How each column kind is stored in a record's bytes.
#include <charconv>
#include <cmath>
#include <cstdio>

#include "dbf/detail.h"
#include "dbf/error.h"

namespace dbf::detail {
namespace {

// NUL bytes count as blank too, so a column filled with zeros reads as empty just like one filled
// with spaces.
bool isBlank(const char* p, int n) {
    for (int i = 0; i < n; ++i)
        if (p[i] != ' ' && p[i] != '\0') return false;
    return true;
}

int64_t le64(const unsigned char* p) {
    uint64_t v = 0;
    // Starts at the last byte, which ends up in the top bits: the stored order is low byte first
    // whatever the host uses.
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return static_cast<int64_t>(v);
}

void put64(unsigned char* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) { p[i] = v & 0xFF; v >>= 8; }
}

// A negative bit number means the column has no null flag. Otherwise bits count from the low end
// of each flag byte: bit 10 lies in the second byte, under mask 0x04.
bool nullBitSet(const Schema& s, int field, const char* rec) {
    int bit = s.nullBit(field);
    if (bit < 0) return false;
    unsigned char b = static_cast<unsigned char>(rec[s.nullFlagsOffset() + bit / 8]);
    return (b >> (bit % 8)) & 1;
}

void setNullBit(const Schema& s, int field, char* rec, bool on) {
    int bit = s.nullBit(field);
    if (bit < 0) return;
    unsigned char& b = reinterpret_cast<unsigned char&>(rec[s.nullFlagsOffset() + bit / 8]);
    if (on) b = static_cast<unsigned char>(b | (1u << (bit % 8)));
    else b = static_cast<unsigned char>(b & ~(1u << (bit % 8)));
}

[[noreturn]] void tooWide(const Field& f, const std::string& path, const std::string& shown) {
    throw Error(ErrorCode::ValueTooWide, path,
                "El valor \"" + shown + "\" no cabe en el campo " + f.name + " (ancho " +
                    std::to_string(f.length) + ")");
}

[[noreturn]] void badValue(const Field& f, const std::string& path, const std::string& why) {
    throw Error(ErrorCode::BadValue, path, "Valor no válido para el campo " + f.name + ": " + why);
}

std::string formatNumber(double v, int decimals) {
    if (v == 0) v = 0;   // no "-0"
    char buf[400];
    // to_chars ignores the locale, so the decimal point is always ".", the one parseNumeric reads
    // back. The largest double has 309 digits before the point, which leaves room for dozens of
    // decimals.
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    if (r.ec != std::errc()) {
        std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
        return buf;
    }
    return std::string(buf, r.ptr);
}

std::string twoDigits(int v) {
    char b[8];
    std::snprintf(b, sizeof b, "%02d", v);
    return b;
}

}  // namespace

bool parseNumeric(const char* p, int length, double& out) {
    out = 0.0;
    const char* b = p;
    const char* e = p + length;
    while (b < e && (*b == ' ' || *b == '\0')) ++b;
    while (e > b && (e[-1] == ' ' || e[-1] == '\0')) --e;
    // An empty column is a valid 0, not an error.
    if (b == e) return true;
    // from_chars accepts a leading "-" but not "+", so a plus is skipped by hand. `digits` looks
    // past either sign, which refuses "+-5" instead of reading it as -5.
    const char* digits = b + (*b == '+' || *b == '-');
    if (*b == '+') ++b;
    // from_chars also takes "inf" and "nan", which no dBase writer stores.
    if (digits == e || !((*digits >= '0' && *digits <= '9') || *digits == '.')) return false;
    auto r = std::from_chars(b, e, out);
    // The number must reach the end of the trimmed bytes. "12A4" stops at the "A" with 12 already
    // in `out`, so it is set back to 0 before failing.
    if (r.ec != std::errc() || r.ptr != e) {
        out = 0.0;
        return false;
    }
    return true;
}

// `out` receives the date only after every check has passed; on failure it holds the empty date.
bool parseDate(const char* p, Date& out) {
    out = {};
    if (isBlank(p, 8)) return true;
    int v[8];
    bool zeros = true;
    for (int i = 0; i < 8; ++i) {
        if (p[i] < '0' || p[i] > '9') return false;
        v[i] = p[i] - '0';
        zeros = zeros && v[i] == 0;
    }
    if (zeros) return true;   // some writers store an empty date as zeros
    // "20240229" gives 2024, 2 and 29; valid() then decides whether that day exists.
    Date d{v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3], v[4] * 10 + v[5], v[6] * 10 + v[7]};
    if (!d.valid()) return false;
    out = d;
    return true;
}

// One character per stored byte, with "?" for anything outside printable ASCII, so the message
// stays readable even when the bytes are not text.
static std::string shownBytes(std::string_view bytes) {
    std::string out;
    for (char c : bytes) {
        auto u = static_cast<unsigned char>(c);
        out += u >= 0x20 && u < 0x7F ? c : '?';
    }
    return out;
}

void badStored(const Schema& s, int field, size_t recno, const char* what, std::string_view bytes) {
    const Field& f = s.fields()[field];
    // recno counts from 0 and the message from 1.
    throw Error(ErrorCode::Damaged, s.source(),
                "La tabla está dañada: el registro " + std::to_string(recno + 1) + " tiene en el campo " + f.name +
                    " \"" + shownBytes(bytes) + "\", que no es " + what);
}

Value emptyValue(const Field& f) {
    switch (f.type) {
    case FieldType::Character:
    // A Character column gives blanks to its full width, as decodeField returns for a blank
    // column; a Memo gives empty text.
    case FieldType::Memo: return std::string(f.type == FieldType::Character ? f.length : 0, ' ');
    case FieldType::Date: return Date{};
    case FieldType::DateTime: return DateTime{};
    case FieldType::Logical: return false;
    default: return 0.0;
    }
}

Value decodeField(const Schema& s, int field, const char* rec, const MemoStore* memo, size_t recno) {
    const Field& f = s.fields()[field];
    // Tested before the bytes are looked at, because a null column holds filler that would
    // otherwise decode as an ordinary empty value.
    if (f.nullable && nullBitSet(s, field, rec)) return Null{};
    const char* p = rec + f.offset;
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    switch (f.type) {
    // Trailing blanks are kept, so the text covers the whole column width.
    case FieldType::Character: return decode(s.codePage(), std::string_view(p, f.length));
    case FieldType::Numeric:
    case FieldType::Float: {
        double d;
        if (!parseNumeric(p, f.length, d)) badStored(s, field, recno, "un número", {p, static_cast<size_t>(f.length)});
        return d;
    }
    case FieldType::Date: {
        Date d;
        if (!parseDate(p, d)) badStored(s, field, recno, "una fecha", {p, 8});
        return d;
    }
    case FieldType::Logical:
        switch (*p) {
        case 'T': case 't': case 'Y': case 'y': return true;
        // A logical never filled in (blank, NUL or "?") reads as false, and nothing later tells it
        // from a stored "F".
        case 'F': case 'f': case 'N': case 'n': case '?': case ' ': case '\0': return false;
        default: badStored(s, field, recno, "un valor lógico", {p, 1});
        }
    // The step through int32_t restores the sign: FF FF FF FF becomes -1, not 4294967295.
    case FieldType::Integer: return static_cast<double>(static_cast<int32_t>(le32(u)));
    // The stored integer counts ten-thousandths: 15000 is 1.5.
    case FieldType::Currency: return static_cast<double>(le64(u)) / 10000.0;
    case FieldType::Double: {
        uint64_t bits = static_cast<uint64_t>(le64(u));
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    case FieldType::DateTime: {
        // Must come before the range checks, since eight zero bytes mean an empty value but would
        // fail there as day 0.
        if (isBlank(p, 8)) return DateTime{};
        int64_t jd = static_cast<int32_t>(le32(u));
        int32_t ms = static_cast<int32_t>(le32(u + 4));
        DateTime t{jd > 0 ? Date::fromJulianDay(jd) : Date{}, ms};
        // A day has 86,400,000 milliseconds, so 86,399,999 is the last one accepted.
        if (jd <= 0 || !t.date.valid() || ms < 0 || ms >= 86400000)
            badStored(s, field, recno, "una fecha y hora", {p, 8});
        return t;
    }
    case FieldType::Memo:
        // A 4-byte reference is taken as it is, whatever its bytes. References of other widths may
        // hold only digits, blanks and NULs.
        if (f.length != 4)
            for (int i = 0; i < f.length; ++i)
                if (p[i] != ' ' && p[i] != '\0' && (p[i] < '0' || p[i] > '9'))
                    badStored(s, field, recno, "una referencia al archivo de memos", {p, static_cast<size_t>(f.length)});
        return memo ? decode(s.codePage(), memo->read(p, f.length)) : std::string();
    }
    return Null{};
}

// Settles null first, then writes the value by the column's kind. Apart from Memo, whose store
// does the writing, each kind checks the value before it touches the column's bytes, but the null
// bit has changed by then.
void encodeField(const Schema& s, int field, const Value& v, char* rec, MemoStore* memo,
                 const std::string& path) {
    const Field& f = s.fields()[field];
    char* p = rec + f.offset;
    auto* u = reinterpret_cast<unsigned char*>(p);
    bool null = v.isNull();
    // emptyValue never returns Null, so the nested call goes one level deep. For a Memo column it
    // still needs the store.
    if (null && !f.nullable) {
        // Columns without nulls take the empty value of their kind.
        encodeField(s, field, emptyValue(f), rec, memo, path);
        return;
    }
    // Also clears the bit, so a value written over an earlier null does not keep reading as null.
    setNullBit(s, field, rec, null);
    if (null) {
        // The filler is what each kind holds when empty: blanks for the kinds stored as text, zero
        // bytes for the others.
        std::memset(p, f.type == FieldType::Character || f.type == FieldType::Numeric ||
                               f.type == FieldType::Float || f.type == FieldType::Date
                           ? ' ' : 0, f.length);
        return;
    }
    switch (f.type) {
    case FieldType::Character: {
        if (!v.isText()) badValue(f, path, "se esperaba texto");
        const std::string& t = v.text();
        bool ascii = true;
        for (unsigned char c : t)
            if (c >= 0x80) { ascii = false; break; }
        if (ascii) {
            // The common case: plain ASCII is the same bytes in every code page.
            size_t n = t.size();
            while (n > static_cast<size_t>(f.length) && t[n - 1] == ' ') --n;
            // Only blanks may be dropped to fit. In a width of 3, "ab" with two blanks loses one
            // and is stored, while "abcd" is refused.
            if (n > static_cast<size_t>(f.length)) tooWide(f, path, t);
            std::memcpy(p, t.data(), n);
            std::memset(p + n, ' ', f.length - n);
            return;
        }
        auto bytes = encode(s.codePage(), t);
        if (!bytes)
            badValue(f, path, "el texto \"" + v.text() + "\" tiene caracteres que la página de códigos " +
                                  codePageName(s.codePage()) + " no admite");
        // The width is checked on the encoded bytes, not on the UTF-8 ones: "ñu" takes 3 bytes in
        // UTF-8 but 2 in the column.
        size_t n = bytes->size();
        while (n > static_cast<size_t>(f.length) && (*bytes)[n - 1] == ' ') --n;
        if (n > static_cast<size_t>(f.length)) tooWide(f, path, v.text());
        std::memcpy(p, bytes->data(), n);
        std::memset(p + n, ' ', f.length - n);
        return;
    }
    case FieldType::Numeric:
    case FieldType::Float: {
        if (!v.isNumber()) badValue(f, path, "se esperaba un número");
        double d = v.number();
        // Infinity or NaN would be written as letters, which parseNumeric refuses when the row is
        // read.
        if (!std::isfinite(d)) badValue(f, path, "número no finito");
        std::string t = formatNumber(d, f.decimals);
        // Checked after rounding, which can add a digit: 99.996 with two decimals becomes "100.00"
        // and no longer fits a width of 5.
        if (t.size() > static_cast<size_t>(f.length)) tooWide(f, path, t);
        // Numbers are right-aligned: 3.14 in a width of 8 follows four blanks.
        std::memset(p, ' ', f.length - t.size());
        std::memcpy(p + f.length - t.size(), t.data(), t.size());
        return;
    }
    case FieldType::Date: {
        Date d = v.isDateTime() ? v.dateTime().date : v.date();
        if (!v.isDate() && !v.isDateTime()) badValue(f, path, "se esperaba una fecha");
        // The empty date is stored as blanks, and is handled before valid() can refuse it.
        if (d.empty()) { std::memset(p, ' ', 8); return; }
        if (!d.valid()) badValue(f, path, "fecha inexistente");
        char buf[16];
        std::snprintf(buf, sizeof buf, "%04d%02d%02d", d.year, d.month, d.day);
        std::memcpy(p, buf, 8);
        return;
    }
    case FieldType::Logical:
        if (!v.isLogical()) badValue(f, path, "se esperaba un valor lógico");
        *p = v.logical() ? 'T' : 'F';
        return;
    case FieldType::Integer: {
        if (!v.isNumber()) badValue(f, path, "se esperaba un número entero");
        double d = v.number();
        // This also refuses NaN, which differs from itself. Infinity equals its own floor and is
        // caught by the range test below, which must come before the cast, since casting an
        // out-of-range double is undefined.
        if (d != std::floor(d)) badValue(f, path, "se esperaba un número entero");
        if (d < -2147483648.0 || d > 2147483647.0) tooWide(f, path, formatNumber(d, 0));
        put32(u, static_cast<uint32_t>(static_cast<int32_t>(d)));
        return;
    }
    case FieldType::Currency: {
        if (!v.isNumber()) badValue(f, path, "se esperaba un importe");
        // Rounds to the nearest ten-thousandth, because a cast alone would cut: 1.23456 scales to
        // 12345.6 and is stored as 12346.
        double d = std::round(v.number() * 10000.0);
        // The limit lies just under 2^63, about 9.223e18, so the cast to int64_t below is defined.
        if (!std::isfinite(d) || std::fabs(d) > 9.2e18) tooWide(f, path, formatNumber(v.number(), 4));
        put64(u, static_cast<uint64_t>(static_cast<int64_t>(d)));
        return;
    }
    case FieldType::Double: {
        if (!v.isNumber()) badValue(f, path, "se esperaba un número");
        double d = v.number();
        uint64_t bits;
        // The bits are stored unchanged, so infinity and NaN are accepted here, unlike in the
        // other numeric kinds.
        std::memcpy(&bits, &d, sizeof d);
        put64(u, bits);
        return;
    }
    case FieldType::DateTime: {
        DateTime t = v.isDate() ? DateTime{v.date(), 0} : v.dateTime();
        if (!v.isDate() && !v.isDateTime()) badValue(f, path, "se esperaba fecha y hora");
        // Eight zero bytes, which decodeField recognises as empty before it looks at the day
        // number.
        if (t.empty()) { std::memset(p, 0, 8); return; }
        if (!t.date.valid() || t.millis < 0 || t.millis >= 86400000) badValue(f, path, "fecha y hora inexistentes");
        put32(u, static_cast<uint32_t>(t.date.julianDay()));
        put32(u + 4, static_cast<uint32_t>(t.millis));
        return;
    }
    case FieldType::Memo: {
        if (!v.isText()) badValue(f, path, "se esperaba texto");
        if (!memo) badValue(f, path, "la tabla no tiene archivo de memos");
        // Encoded before the store is called, so refused text adds nothing to the memo file.
        auto bytes = encode(s.codePage(), v.text());
        if (!bytes) badValue(f, path, "el texto tiene caracteres que la página de códigos no admite");
        memo->write(*bytes, p, f.length);
        return;
    }
    }
}

// Answers no for values encodeField already accepts: dates and date-times stand in for each other,
// and null is handled there for every kind.
bool needsConversion(const Value& v, const Field& to) {
    switch (to.type) {
    case FieldType::Character:
    case FieldType::Memo: return !v.isText() && !v.isNull();
    case FieldType::Date:
    case FieldType::DateTime: return !v.isDate() && !v.isDateTime() && !v.isNull();
    case FieldType::Logical: return !v.isLogical() && !v.isNull();
    default: return !v.isNumber() && !v.isNull();
    }
}

// Each case returns on a conversion it knows; the pairs left over break out of the switch to the
// error at the end.
Value convertValue(const Value& v, const Field& to, const std::string& path) {
    if (v.isNull()) return to.nullable ? Value(Null{}) : emptyValue(to);
    switch (to.type) {
    case FieldType::Character:
    case FieldType::Memo:
        if (v.isText()) return v;
        if (v.isNumber()) {
            double d = v.number();
            // Whole numbers get no decimals and others get six: 2 becomes "2" and 2.5 becomes
            // "2.500000".
            return formatNumber(d, d == std::floor(d) ? 0 : 6);
        }
        if (v.isLogical()) return std::string(v.logical() ? "T" : "F");
        if (v.isDate()) {
            Date d = v.date();
            if (d.empty()) return std::string();
            return twoDigits(d.day) + "-" + twoDigits(d.month) + "-" + std::to_string(d.year);
        }
        if (v.isDateTime()) {
            DateTime t = v.dateTime();
            if (t.empty()) return std::string();
            // Milliseconds are dropped, not rounded: 3,661,999 gives 3661 seconds, shown as
            // 01:01:01.
            int secs = t.millis / 1000;
            return twoDigits(t.date.day) + "-" + twoDigits(t.date.month) + "-" + std::to_string(t.date.year) + " " +
                   twoDigits(secs / 3600) + ":" + twoDigits(secs / 60 % 60) + ":" + twoDigits(secs % 60);
        }
        break;
    case FieldType::Numeric:
    case FieldType::Float:
    case FieldType::Integer:
    case FieldType::Currency:
    case FieldType::Double:
        if (v.isNumber()) return v;
        if (v.isText()) {
            const std::string& t = v.text();
            size_t b = t.find_first_not_of(' ');
            // Blank text counts as 0, the same as a blank numeric column.
            if (b == std::string::npos) return 0.0;
            size_t e = t.find_last_not_of(' ') + 1;
            double d = 0;
            auto r = std::from_chars(t.data() + b + (t[b] == '+'), t.data() + e, d);
            // The number must fill the text between its outer blanks, so "12a" is an error and not
            // 12.
            if (r.ec == std::errc() && r.ptr == t.data() + e) return d;
            badValue(to, path, "\"" + t + "\" no es un número");
        }
        if (v.isLogical()) return v.logical() ? 1.0 : 0.0;
        break;
    case FieldType::Date:
        if (v.isDate()) return v;
        // The time of day is lost here.
        if (v.isDateTime()) return v.dateTime().date;
        break;
    case FieldType::DateTime:
        if (v.isDateTime()) return v;
        if (v.isDate()) return DateTime{v.date(), 0};
        break;
    case FieldType::Logical:
        if (v.isLogical()) return v;
        if (v.isText()) {
            char c = v.text().empty() ? ' ' : v.text()[0];
            // The first character alone decides, without trimming: "Si" is true, and " T", empty
            // text or any other word is false, never an error.
            return c == 'T' || c == 't' || c == 'Y' || c == 'y' || c == 'S' || c == 's';
        }
        break;
    }
    badValue(to, path, "no se puede convertir al tipo del campo");
}

}  // namespace dbf::detail
