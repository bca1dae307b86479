// Text rules every comparison of the system follows: trailing blanks never count,
// and a shorter text never equals a longer one.
#pragma once

#include <string>
#include <string_view>

namespace core {

// The bytes of the UTF-8 character at s[i].
size_t charLengthAt(std::string_view s, size_t i);

std::string_view rtrimView(std::string_view s);
std::string rtrim(std::string_view s);
std::string trim(std::string_view s);
// Empty or only blanks: the one emptiness test of boxes and fields.
bool isBlank(std::string_view s);
// Equal once trailing blanks are ignored on both sides.
bool exactEquals(std::string_view a, std::string_view b);
// Pads with blanks (or cuts) to a fixed width, counted in characters of UTF-8 text.
std::string padRight(std::string_view s, size_t width);
size_t utf8Length(std::string_view s);
// Characters [from, from + n) of UTF-8 text, counted in characters.
std::string_view utf8Substr(std::string_view s, size_t from, size_t n = std::string_view::npos);
// Calls `f` with each character of UTF-8 text (a byte of damaged text alone).
template <class F>
void forEachChar(std::string_view s, F&& f) {
    for (size_t i = 0; i < s.size();) {
        size_t n = charLengthAt(s, i);
        f(s.substr(i, n));
        i += n;
    }
}
// What a search box holds once typed: capitals, at most `chars` characters.
std::string boxText(std::string_view typed, size_t chars);
// `CArgumento`: the n-th field (from 1) of a text whose fields are separated by ";",
// with its blanks; "" beyond the last one.
std::string nthField(std::string_view text, int n);
// Upper case of Spanish text in UTF-8 (á -> Á, ñ -> Ñ, ü -> Ü).
std::string upper(std::string_view s);

}  // namespace core
