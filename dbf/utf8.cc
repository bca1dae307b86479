/*
 * Converts between UTF-8 bytes and single code points. The decoder takes the length from the lead
 * byte, gathers six bits from each continuation byte and sets its result only once all checks have
 * passed. The encoder picks the shortest form for the value and checks nothing.
 */
#include "dbf/utf8.h"

namespace dbf::utf8 {

size_t decode(std::string_view t, size_t i, char32_t& code) {
    auto b = static_cast<unsigned char>(t[i]);
    size_t n;
    char32_t c;
    if (b < 0x80) {
        code = b;
        return 1;
    }
    // C0 and C1 could only start overlong pairs, so the range begins at C2. C3 B1 gives c = 3,
    // then 3 << 6 | 0x31 = 0xF1.
    if (b >= 0xC2 && b <= 0xDF) { n = 2; c = b & 0x1F; }
    else if (b >= 0xE0 && b <= 0xEF) { n = 3; c = b & 0x0F; }
    else if (b >= 0xF0 && b <= 0xF4) { n = 4; c = b & 0x07; }
    else return 0;
    if (i + n > t.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        auto cb = static_cast<unsigned char>(t[i + k]);
        if ((cb & 0xC0) != 0x80) return 0;
        c = (c << 6) | (cb & 0x3F);
    }
    // Overlong forms, surrogates and code points beyond Unicode are no characters.
    if ((n == 3 && c < 0x800) || (n == 4 && (c < 0x10000 || c > 0x10FFFF)) || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    code = c;
    return n;
}

void append(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace dbf::utf8
