/*
 * Trims, compares, cuts and capitalises the program's text. The blank rules rest on rtrimView,
 * which returns a view into the caller's bytes, so rtrim and trim copy its result while a caller
 * of the view must keep the source alive. Character counts step through the text with
 * charLengthAt, so lengths and cuts agree on where a character ends.
 */
#include "core/text.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "dbf/utf8.h"

namespace core {

std::string_view rtrimView(std::string_view s) {
    size_t n = s.size();
    // Wide columns are mostly blanks: eight bytes at a time, the last that is not one
    // found in its word (bytes in memory order, the word's low byte first).
    static_assert(std::endian::native == std::endian::little);
    constexpr uint64_t kBlanks = 0x2020202020202020ull;
    for (uint64_t word; n >= 8; n -= 8) {
        std::memcpy(&word, s.data() + n - 8, 8);
        // The XOR leaves zero bytes where the word holds blanks, and the test keeps zero away from
        // clzll, which is undefined there. For "ab" and six blanks the highest set bit is 14, 14 /
        // 8 is byte 1, and 2 bytes remain.
        if (const uint64_t other = word ^ kBlanks) return s.substr(0, n - 8 + (63 - __builtin_clzll(other)) / 8 + 1);
    }
    while (n > 0 && s[n - 1] == ' ') --n;
    return s.substr(0, n);
}

std::string rtrim(std::string_view s) { return std::string(rtrimView(s)); }

std::string trim(std::string_view s) {
    s = rtrimView(s);
    size_t b = 0;
    while (b < s.size() && s[b] == ' ') ++b;
    return std::string(s.substr(b));
}

bool isBlank(std::string_view s) { return rtrimView(s).empty(); }

bool exactEquals(std::string_view a, std::string_view b) { return rtrimView(a) == rtrimView(b); }

size_t charLengthAt(std::string_view s, size_t i) { return dbf::utf8::charLength(s, i); }

size_t utf8Length(std::string_view s) {
    size_t n = 0;
    forEachChar(s, [&](std::string_view) { ++n; });
    return n;
}

std::string_view utf8Substr(std::string_view s, size_t from, size_t n) {
    size_t i = 0, c = 0;
    for (; i < s.size() && c < from; ++c) i += charLengthAt(s, i);
    const size_t b = i;
    for (c = 0; i < s.size() && c < n; ++c) i += charLengthAt(s, i);
    return s.substr(b, i - b);
}

std::string padRight(std::string_view s, size_t width) {
    std::string out(utf8Substr(s, 0, width));
    // The cut leaves at most `width` characters, so the unsigned subtraction cannot wrap.
    out.append(width - utf8Length(out), ' ');
    return out;
}

std::string boxText(std::string_view typed, size_t chars) { return std::string(utf8Substr(upper(typed), 0, chars)); }

std::string nthField(std::string_view text, int n) {
    if (n < 1) n = 1;
    size_t start = 0;
    for (int field = 1; field < n; ++field) {
        size_t semi = text.find(';', start);
        if (semi == std::string_view::npos) return {};
        // After a final ";" start equals the text's size, where substr still works and gives an
        // empty field.
        start = semi + 1;
    }
    size_t end = text.find(';', start);
    return std::string(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

std::string upper(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 'a' && c <= 'z') {
            out += static_cast<char>(c - 32);
        } else if (c == 0xC3 && i + 1 < s.size()) {
            // Latin-1 lower-case letters U+00E0..U+00FE (but U+00F7 ÷) map 0x20 down.
            unsigned char d = static_cast<unsigned char>(s[i + 1]);
            out += static_cast<char>(c);
            // For example ñ, C3 B1, becomes C3 91, so the byte length stays the same.
            out += static_cast<char>(d >= 0xA0 && d <= 0xBE && d != 0xB7 ? d - 0x20 : d);
            ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace core
