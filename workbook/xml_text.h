// Text helpers for the XML we write: escaping with the OOXML "_xHHHH_" form
// for characters XML cannot carry, UTF-8 repair, and number formatting.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace workbook::xml {

// Appends `text` escaped for element content (attr=false) or a double-quoted
// attribute (attr=true). Control characters become _xHHHH_, a literal
// "_xHHHH_" gets its underscore escaped, bad UTF-8 becomes U+FFFD.
void appendEscaped(std::string& out, std::string_view text, bool attr = false);
std::string escaped(std::string_view text, bool attr = false);

// Reverses the _xHHHH_ escapes of text read from a package.
std::string unescapeOoxml(std::string_view text);

// Valid UTF-8 copy of `text` (bad bytes replaced by U+FFFD).
std::string validUtf8(std::string_view text);
bool isValidUtf8(std::string_view text);
// Number of UTF-16 code units `text` takes (Excel's length limits count these).
std::size_t utf16Length(std::string_view utf8);

// Shortest text that reads back as the same double ("1", "0.5", "1E+20").
void appendNumber(std::string& out, double v);
void appendUInt(std::string& out, std::uint64_t v);

// Lower-case copy for comparing names as Excel and the file finder do:
// ASCII and Latin-1 letters folded, everything else as it is.
std::string foldCase(std::string_view text);

// True when a leading or trailing space, tab or newline needs xml:space.
bool needsPreserve(std::string_view text);

}  // namespace workbook::xml
