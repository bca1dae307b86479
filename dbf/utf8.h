// The one UTF-8 walker of the program: a validating decoder of one character, its
// encoder, and the length of the character at a place of possibly damaged text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace dbf::utf8 {

// The length of the valid UTF-8 sequence at s[i] (1 to 4) with its code point in
// `code`; 0 when the bytes there are not one.
size_t decode(std::string_view s, size_t i, char32_t& code);
// Appends a code point (below U+110000) as UTF-8.
void append(std::string& out, char32_t code);
// The bytes of the character at s[i]: its sequence when valid, else the one byte.
inline size_t charLength(std::string_view s, size_t i) {
    char32_t c;
    size_t n = decode(s, i, c);
    return n ? n : 1;
}

}  // namespace dbf::utf8
