/*
 * Escapes and unescapes text for XML, repairs and measures UTF-8, folds case and formats numbers.
 * The append functions add to the caller's string and keep what it holds. Where UTF-8 is decoded,
 * a length of 0 means a bad byte; apart from the validity check, which stops there, the loops
 * handle that one byte and go on at the next.
 */
#include "workbook/xml_text.h"

#include <charconv>
#include <cstring>

#include "dbf/utf8.h"

namespace workbook::xml {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

void appendHexEscape(std::string& out, unsigned code) {
  out += "_x";
  out += kHex[(code >> 12) & 15];
  out += kHex[(code >> 8) & 15];
  out += kHex[(code >> 4) & 15];
  out += kHex[code & 15];
  out += '_';
}

bool isHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Looks like an OOXML escape "_xHHHH_" starting at i.
bool escapeAt(std::string_view t, std::size_t i) {
  // The length test comes first, so none of the seven indexes can pass the end.
  return i + 7 <= t.size() && t[i] == '_' && t[i + 1] == 'x' && isHex(t[i + 2]) && isHex(t[i + 3]) &&
         isHex(t[i + 4]) && isHex(t[i + 5]) && t[i + 6] == '_';
}

}  // namespace

// Unchanged runs are copied in one piece: start is the first input byte not yet written. Each
// replacement flushes up to i, then moves start past the input it replaces. For a&b, a is flushed,
// &amp; added, and start becomes 2.
void appendEscaped(std::string& out, std::string_view t, bool attr) {
  std::size_t start = 0;
  auto flush = [&](std::size_t upto) {
    if (upto > start) out.append(t.data() + start, upto - start);
  };
  for (std::size_t i = 0; i < t.size();) {
    auto c = static_cast<unsigned char>(t[i]);
    if (c >= 0x80) {
      char32_t code;
      std::size_t n = dbf::utf8::decode(t, i, code);
      if (n == 0) {
        flush(i);
        out += "\xEF\xBF\xBD";
        start = ++i;
        continue;
      }
      // These two decode as UTF-8, but XML 1.0 does not allow them even as character references.
      if (code == 0xFFFE || code == 0xFFFF) {
        flush(i);
        appendHexEscape(out, code);
        start = i + n;
      }
      i += n;
      continue;
    }
    const char* rep = nullptr;
    switch (c) {
      case '&': rep = "&amp;"; break;
      case '<': rep = "&lt;"; break;
      case '>': rep = "&gt;"; break;
      case '"': rep = attr ? "&quot;" : nullptr; break;
      // A parser turns a raw newline or tab in an attribute into a space; a character reference
      // survives.
      case '\n': rep = attr ? "&#10;" : nullptr; break;
      case '\t': rep = attr ? "&#9;" : nullptr; break;
      case '_':
        // Only the underscore is replaced: _x0041_ becomes _x005F_x0041_, which unescapeOoxml
        // reads back as _x0041_.
        if (escapeAt(t, i)) rep = "_x005F_";
        break;
      default: break;
    }
    if (rep) {
      flush(i);
      out += rep;
      start = ++i;
      continue;
    }
    if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F) {
      // CR too: parsers fold it into LF otherwise.
      flush(i);
      appendHexEscape(out, c);
      start = ++i;
      continue;
    }
    ++i;
  }
  flush(t.size());
}

std::string escaped(std::string_view text, bool attr) {
  std::string out;
  out.reserve(text.size() + 8);
  appendEscaped(out, text, attr);
  return out;
}

std::string unescapeOoxml(std::string_view t) {
  std::string out;
  out.reserve(t.size());
  for (std::size_t i = 0; i < t.size();) {
    if (escapeAt(t, i)) {
      unsigned code = 0;
      std::from_chars(t.data() + i + 2, t.data() + i + 6, code, 16);
      dbf::utf8::append(out, code);
      // Skipping the whole escape keeps an underscore it produced from starting another one.
      i += 7;
    } else {
      out += t[i++];
    }
  }
  return out;
}

std::string validUtf8(std::string_view t) {
  std::string out;
  out.reserve(t.size());
  for (std::size_t i = 0; i < t.size();) {
    char32_t code;
    std::size_t n = dbf::utf8::decode(t, i, code);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(t.data() + i, n);
      i += n;
    }
  }
  return out;
}

bool isValidUtf8(std::string_view t) {
  for (std::size_t i = 0; i < t.size();) {
    if (static_cast<unsigned char>(t[i]) < 0x80) {
      ++i;
      continue;
    }
    char32_t code;
    const std::size_t n = dbf::utf8::decode(t, i, code);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::size_t utf16Length(std::string_view t) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < t.size();) {
    char32_t code;
    std::size_t k = dbf::utf8::decode(t, i, code);
    // A bad byte counts as one unit, the same as the U+FFFD that validUtf8 puts in its place.
    if (k == 0) { ++n; ++i; continue; }
    // Above U+FFFF UTF-16 needs a surrogate pair, so U+1F600 counts 2.
    n += code >= 0x10000 ? 2 : 1;
    i += k;
  }
  return n;
}

void appendNumber(std::string& out, double v) {
  char buf[32];
  // Whole numbers in this range are written as integers, since the shortest form of a double may
  // use an exponent: 100000 would come out as 1e+05.
  if (v == static_cast<double>(static_cast<long long>(v)) && v > -1e15 && v < 1e15) {
    auto r = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(v));
    out.append(buf, r.ptr);
    return;
  }
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void appendUInt(std::string& out, std::uint64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

std::string foldCase(std::string_view s) {
  std::string out(s);
  for (std::size_t i = 0; i < out.size(); ++i) {
    auto c = static_cast<unsigned char>(out[i]);
    if (c >= 'A' && c <= 'Z') out[i] = static_cast<char>(c | 0x20);
    if (c == 0xC3 && i + 1 < out.size()) {
      auto d = static_cast<unsigned char>(out[i + 1]);
      // U+00C0 to U+00DE are C3 80 to C3 9E, with the small letters 0x20 higher: C3 89 (É) becomes
      // C3 A9 (é). 97 is the multiplication sign, which has no case.
      if (d >= 0x80 && d <= 0x9E && d != 0x97) out[i + 1] = static_cast<char>(d + 0x20);
      ++i;
    }
  }
  return out;
}

bool needsPreserve(std::string_view t) {
  // front and back are undefined on an empty view.
  if (t.empty()) return false;
  auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  return ws(t.front()) || ws(t.back());
}

}  // namespace workbook::xml

