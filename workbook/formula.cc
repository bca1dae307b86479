/*
 * Checks formula text and moves its relative references, each in one pass from left to right. Both
 * passes step over quoted texts and quoted sheet names whole, so a parenthesis or an A1 inside
 * them counts for nothing. The shift also copies bracketed text as it is, and hands each other
 * word that is not a function name to shiftToken, which writes the moved reference or declines,
 * and then the word is copied unchanged.
 */
#include "workbook/formula.h"

#include <algorithm>
#include <cctype>

#include "workbook/cellref.h"
#include "workbook/error.h"

namespace workbook {
namespace {

// Bytes from 0x80 up belong to words, so a UTF-8 letter cannot split a name: the B2 in "añoB2" is
// not taken for a reference.
bool wordChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '$' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// Rewrites one token when it is an A1 reference.
bool shiftToken(std::string_view tok, long dr, long dc, std::string& out) {
  std::size_t i = 0;
  bool absCol = false, absRow = false;
  if (i < tok.size() && tok[i] == '$') { absCol = true; ++i; }
  std::size_t ls = i;
  while (i < tok.size() && std::isalpha(static_cast<unsigned char>(tok[i]))) ++i;
  std::size_t le = i;
  if (le == ls || le - ls > 3) return false;
  if (i < tok.size() && tok[i] == '$') { absRow = true; ++i; }
  std::size_t ds = i;
  while (i < tok.size() && std::isdigit(static_cast<unsigned char>(tok[i]))) ++i;
  // Seven digits at most also keep std::stol from overflowing a long.
  if (i == ds || i != tok.size() || i - ds > 7) return false;
  long col = 0;
  // Letters count as base 26 digits from A = 1: AB gives 1 * 26 + 2 = 28.
  for (std::size_t k = ls; k < le; ++k) col = col * 26 + (std::toupper(static_cast<unsigned char>(tok[k])) - 'A' + 1);
  long row = std::stol(std::string(tok.substr(ds)));
  // A word outside the sheet before the move is a plain name and is declined; only a move that
  // leaves the sheet gives #REF!.
  if (col > static_cast<long>(kMaxColumns) || row < 1 || row > static_cast<long>(kMaxRows)) return false;
  if (!absCol) col += dc;
  if (!absRow) row += dr;
  if (col < 1 || col > static_cast<long>(kMaxColumns) || row < 1 || row > static_cast<long>(kMaxRows)) {
    out += "#REF!";
    return true;
  }
  if (absCol) out += '$';
  out += columnLetters(static_cast<std::uint32_t>(col));
  if (absRow) out += '$';
  out += std::to_string(row);
  return true;
}

}  // namespace

std::string checkedFormula(std::string_view f, const std::string& cell) {
  auto bad = [&cell](const char* why) {
    throw Error(std::string("La fórmula de la celda ") + cell + " no es válida: " + why);
  };
  if (!f.empty() && f.front() == '=') f.remove_prefix(1);
  if (f.empty()) bad("está vacía");
  if (f.size() > 8192) bad("tiene más de 8.192 caracteres");
  int depth = 0;
  for (std::size_t i = 0; i < f.size(); ++i) {
    char c = f[i];
    if (c == '"' || c == '\'') {
      std::size_t end = i + 1;
      for (;; ++end) {
        if (end >= f.size()) bad(c == '"' ? "falta cerrar un texto entre comillas" : "falta cerrar un nombre de hoja");
        if (f[end] == c) {
          // A doubled quote is one quote inside the text and does not close it.
          if (end + 1 < f.size() && f[end + 1] == c) { ++end; continue; }
          break;
        }
      }
      i = end;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      // Tested at each step, since ")(" would end at zero.
      if (--depth < 0) bad("sobra un paréntesis de cierre");
    } else if (static_cast<unsigned char>(c) < 0x20 && c != '\n') {
      bad("tiene caracteres de control");
    }
  }
  if (depth != 0) bad("falta cerrar un paréntesis");
  return std::string(f);
}

std::string shiftFormula(std::string_view f, long dr, long dc) {
  std::string out;
  out.reserve(f.size() + 8);
  for (std::size_t i = 0; i < f.size();) {
    char c = f[i];
    if (c == '"' || c == '\'' || c == '[') {
      char close = c == '[' ? ']' : c;
      std::size_t end = i + 1;
      while (end < f.size()) {
        if (f[end] == close) {
          if (close != ']' && end + 1 < f.size() && f[end + 1] == close) { end += 2; continue; }
          break;
        }
        ++end;
      }
      end = std::min(end + 1, f.size());
      out.append(f.substr(i, end - i));
      i = end;
      continue;
    }
    if (wordChar(c)) {
      std::size_t end = i;
      while (end < f.size() && wordChar(f[end])) ++end;
      std::string_view tok = f.substr(i, end - i);
      std::size_t next = end;
      while (next < f.size() && f[next] == ' ') ++next;
      // LOG10( starts with the shape of a cell, so a word before a parenthesis is copied, with or
      // without spaces between them.
      bool call = next < f.size() && f[next] == '(';
      if (call || !shiftToken(tok, dr, dc, out)) out.append(tok);
      i = end;
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

}  // namespace workbook
