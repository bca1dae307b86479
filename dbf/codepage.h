// Code pages of table text. The program works in UTF-8; tables hold single-byte text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dbf {

enum class CodePage {
    Windows1252,
    Dos437,
    Dos850,
};

// The header's code page mark (byte 29) and back. Mark 0 (none given) reads as 1252.
std::optional<CodePage> codePageFromMark(uint8_t mark);
uint8_t codePageMark(CodePage cp);
const char* codePageName(CodePage cp);

// Every byte decodes; text that cannot be encoded gives std::nullopt.
std::string decode(CodePage cp, std::string_view bytes);
std::optional<std::string> encode(CodePage cp, std::string_view utf8);

}  // namespace dbf
