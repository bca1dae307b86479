#include "core/text.h"

namespace core {

std::string_view rtrimView(std::string_view s) {
    size_t n = s.size();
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

size_t utf8Length(std::string_view s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::string_view utf8Substr(std::string_view s, size_t from, size_t n) {
    auto skip = [&](size_t i, size_t count) {
        for (size_t c = 0; i < s.size() && c < count; ++c) {
            ++i;
            while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
        }
        return i;
    };
    size_t b = skip(0, from);
    return s.substr(b, skip(b, n) - b);
}

std::string padRight(std::string_view s, size_t width) {
    std::string out;
    size_t chars = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if ((c & 0xC0) != 0x80) {
            if (chars == width) break;
            ++chars;
        }
        out += s[i];
    }
    out.append(width - chars, ' ');
    return out;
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
            out += static_cast<char>(d >= 0xA0 && d <= 0xBE && d != 0xB7 ? d - 0x20 : d);
            ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace core
