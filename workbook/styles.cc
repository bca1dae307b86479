/*
 * Keeps a workbook's style sheet as a live XML tree and appends the fonts, fills, borders and cell
 * formats that callers ask for. The constructor indexes what the tree already holds, so that a
 * list position is the id used in the XML and an entry's serialised text is its lookup key.
 * Deriving a format copies an existing one, points it at derived parts, and interns the result, so
 * equal results share one index. Entries are added but not removed or reordered, which keeps ids
 * handed out earlier valid until the tree is written out.
 */
#include "workbook/styles.h"

#include <cstdio>

#include "workbook/error.h"
#include "workbook/xml_dom.h"
#include "workbook/xml_text.h"

namespace workbook {
namespace {

using xml::child;
using xml::ensureChild;
using xml::setAttr;

// Children of these elements have a fixed sequence in the spreadsheet schema, and Excel may refuse
// a file that breaks it. The tables go to `ensureChild` wherever an element may have to be
// created.
constexpr std::string_view kSheetOrder[] = {
    "numFmts", "fonts", "fills", "borders", "cellStyleXfs", "cellXfs", "cellStyles",
    "dxfs", "tableStyles", "colors", "extLst"};
constexpr std::string_view kFontOrder[] = {
    "b", "i", "strike", "condense", "extend", "outline", "shadow", "u", "vertAlign",
    "sz", "color", "name", "family", "charset", "scheme"};
// Lists both the start/end and the left/right names, since a template may use either pair.
constexpr std::string_view kBorderOrder[] = {
    "start", "left", "end", "right", "top", "bottom", "diagonal", "vertical", "horizontal"};
constexpr std::string_view kXfOrder[] = {"alignment", "protection", "extLst"};

// The alpha byte is fixed at FF (opaque) and bits above the low 24 are masked off, so the text has
// eight digits: rgb 0x00CCFF gives "FF00CCFF".
std::string argb(Color c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "FF%06X", static_cast<unsigned>(c.rgb & 0xFFFFFF));
  return buf;
}

// Font sizes are written through this one function, so equal sizes give equal text and therefore
// equal lookup keys.
std::string number(double v) {
  std::string s;
  xml::appendNumber(s, v);
  return s;
}

// Null means no line: `deriveBorder` then leaves the side's element empty, without a style
// attribute.
const char* lineName(LineStyle s) {
  switch (s) {
    case LineStyle::None: return nullptr;
    case LineStyle::Thin: return "thin";
    case LineStyle::Medium: return "medium";
    case LineStyle::Thick: return "thick";
    case LineStyle::Dotted: return "dotted";
    case LineStyle::Dashed: return "dashed";
    case LineStyle::Double: return "double";
    case LineStyle::Hair: return "hair";
    case LineStyle::MediumDashed: return "mediumDashed";
  }
  return nullptr;
}

const char* hName(HAlign h) {
  switch (h) {
    case HAlign::General: return "general";
    case HAlign::Left: return "left";
    case HAlign::Center: return "center";
    case HAlign::Right: return "right";
    case HAlign::Fill: return "fill";
    case HAlign::Justify: return "justify";
    case HAlign::CenterContinuous: return "centerContinuous";
  }
  return "general";
}

const char* vName(VAlign v) {
  switch (v) {
    case VAlign::Top: return "top";
    case VAlign::Center: return "center";
    case VAlign::Bottom: return "bottom";
    case VAlign::Justify: return "justify";
  }
  return "bottom";
}

// An existing element is removed even when the flag goes on, because it may carry a value of its
// own: `<b val="0"/>` means not bold, and keeping it would defeat the change.
void setFlag(pugi::xml_node font, const char* name, bool on) {
  pugi::xml_node n = child(font, name);
  if (!on) {
    if (n) font.remove_child(n);
    return;
  }
  if (n) font.remove_child(n);
  ensureChild(font, name, kFontOrder);
}

// The old element is dropped whole, so that a theme, tint or indexed attribute does not stay
// beside the new rgb value.
void setColor(pugi::xml_node parent, Color c) {
  pugi::xml_node old = child(parent, "color");
  if (old) parent.remove_child(old);
  pugi::xml_node n = parent.name() == std::string_view("font") ? ensureChild(parent, "color", kFontOrder)
                                                               : parent.append_child("color");
  n.append_attribute("rgb") = argb(c).c_str();
}

// Codes that have a built-in id in every Excel and need no numFmt entry.
int builtinFormat(const std::string& code) {
  static const std::pair<const char*, int> kBuiltin[] = {
      {"General", 0}, {"0", 1}, {"0.00", 2}, {"#,##0", 3}, {"#,##0.00", 4},
      {"0%", 9},      {"0.00%", 10}, {"0.00E+00", 11}, {"@", 49}};
  for (auto& [c, id] : kBuiltin) {
    if (code == c) return id;
  }
  // Ids start at 0, so -1 tells `numFmtId` that the code needs an entry of its own.
  return -1;
}

// Looks for a date or time letter outside literal text. `[h]:mm` is a date code by its bracket,
// while `"dia" 0` is not, because its letters are quoted.
bool dateCode(const std::string& code) {
  bool quoted = false;
  for (std::size_t i = 0; i < code.size(); ++i) {
    char c = code[i];
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    // These three characters take the next one as a literal, a width or a fill, so it is skipped:
    // the d in `0\d` does not count.
    if (c == '\\' || c == '_' || c == '*') { ++i; continue; }
    if (c == '[') {  // [h] elapsed time is a time; colours and locales are not
      auto end = code.find(']', i);
      // An unclosed bracket ends the scan, and the code counts as not a date.
      if (end == std::string::npos) break;
      std::string inner = code.substr(i + 1, end - i - 1);
      if (!inner.empty() && (inner[0] == 'h' || inner[0] == 'm' || inner[0] == 's')) return true;
      i = end;
      continue;
    }
    // Setting bit 0x20 lowers ASCII letters, so `YYYY` and `yyyy` are both recognised.
    char l = static_cast<char>(c | 0x20);
    if (l == 'd' || l == 'm' || l == 'y' || l == 'h' || l == 's') return true;
  }
  return false;
}

}  // namespace

// The smallest sheet a new workbook needs. Excel reserves the first two fills for none and
// gray125, so both are present and a derived fill starts at index 2.
std::string Styles::defaultXml() {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
         "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
         "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font></fonts>"
         "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
         "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
         "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
         "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
         "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/></cellXfs>"
         "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
         "</styleSheet>";
}

// Accepts a template that lacks some lists. After this each of the four lists has at least one
// entry, which the fallbacks to index 0 elsewhere rely on.
Styles::Styles(std::string_view text) {
  pugi::xml_parse_result ok = doc_.load_buffer(text.data(), text.size(), pugi::parse_default);
  pugi::xml_node root = doc_.document_element();
  if (!ok || std::string_view(root.name()) != "styleSheet") throw Error("la hoja de estilos no es válida");
  // May stay null: `numFmtId` creates the element when the first custom code arrives, so a sheet
  // without custom codes gets no empty list.
  numFmts_ = child(root, "numFmts");
  fonts_ = ensureChild(root, "fonts", kSheetOrder);
  fills_ = ensureChild(root, "fills", kSheetOrder);
  borders_ = ensureChild(root, "borders", kSheetOrder);
  cellXfs_ = ensureChild(root, "cellXfs", kSheetOrder);
  if (!child(fonts_, "font")) {
    std::string f = "<font><sz val=\"11\"/><name val=\"Calibri\"/></font>";
    fonts_.append_buffer(f.data(), f.size());
  }
  if (!child(fills_, "fill")) {
    std::string f = "<fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill>";
    fills_.append_buffer(f.data(), f.size());
  }
  if (!child(borders_, "border")) {
    std::string b = "<border><left/><right/><top/><bottom/><diagonal/></border>";
    borders_.append_buffer(b.data(), b.size());
  }
  if (!child(cellXfs_, "xf")) {
    std::string x = "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>";
    cellXfs_.append_buffer(x.data(), x.size());
  }
  auto load = [](pugi::xml_node list, const char* name, std::vector<pugi::xml_node>& nodes,
                 std::unordered_map<std::string, std::uint32_t>& keys) {
    for (pugi::xml_node n : list.children(name)) {
      // `emplace` keeps the first index when a template repeats an entry, but the node is still
      // pushed. Skipping it would shift the positions of the entries after it away from the ids
      // that the template's cells use.
      keys.emplace(xml::nodeText(n), static_cast<std::uint32_t>(nodes.size()));
      nodes.push_back(n);
    }
  };
  load(fonts_, "font", fontNodes_, fontKeys_);
  load(fills_, "fill", fillNodes_, fillKeys_);
  load(borders_, "border", borderNodes_, borderKeys_);
  load(cellXfs_, "xf", xfs_, xfKeys_);
  for (pugi::xml_node n : numFmts_.children("numFmt")) {
    customFormats_[n.attribute("numFmtId").as_int()] = n.attribute("formatCode").value();
  }
}

// Returns the index of the entry with this text, appending it when new. The text must be one
// element as `nodeText` serialises it, since the keys were made that way; any other spelling of
// the same entry would miss the match and add a duplicate.
std::uint32_t Styles::intern(pugi::xml_node list, std::vector<pugi::xml_node>& nodes,
                             std::unordered_map<std::string, std::uint32_t>& keys, const std::string& text) {
  auto it = keys.find(text);
  if (it != keys.end()) return it->second;
  list.append_buffer(text.data(), text.size());
  auto index = static_cast<std::uint32_t>(nodes.size());
  nodes.push_back(list.last_child());
  keys.emplace(text, index);
  return index;
}

int Styles::numFmtId(const std::string& code) {
  int id = builtinFormat(code);
  if (id >= 0) return id;
  // Custom ids start at 164, those below being left to built-in formats. The new id follows the
  // highest in use: with 164 and 170 taken, it is 171.
  int top = 163;
  for (auto& [fid, c] : customFormats_) {
    if (c == code) return fid;
    top = std::max(top, fid);
  }
  id = top + 1;
  customFormats_[id] = code;
  if (!numFmts_) numFmts_ = ensureChild(doc_.document_element(), "numFmts", kSheetOrder);
  pugi::xml_node n = numFmts_.append_child("numFmt");
  n.append_attribute("numFmtId") = id;
  n.append_attribute("formatCode") = code.c_str();
  return id;
}

// Works on a copy in a scratch document, because other cell formats may point at the same font. An
// index beyond the list falls back to font 0, and fields not set in `f` keep the values of the
// copied font.
std::uint32_t Styles::deriveFont(std::uint32_t font, const FontChange& f) {
  pugi::xml_document tmp;
  pugi::xml_node n = tmp.append_copy(fontNodes_.at(font < fontNodes_.size() ? font : 0));
  if (f.name) {
    ensureChild(n, "name", kFontOrder).remove_attribute("val");
    child(n, "name").append_attribute("val") = f.name->c_str();
    // A theme scheme would override the name.
    if (pugi::xml_node s = child(n, "scheme")) n.remove_child(s);
  }
  if (f.size) {
    pugi::xml_node sz = ensureChild(n, "sz", kFontOrder);
    sz.remove_attribute("val");
    sz.append_attribute("val") = number(*f.size).c_str();
  }
  if (f.bold) setFlag(n, "b", *f.bold);
  if (f.italic) setFlag(n, "i", *f.italic);
  if (f.underline) setFlag(n, "u", *f.underline);
  if (f.color) setColor(n, *f.color);
  return intern(fonts_, fontNodes_, fontKeys_, xml::nodeText(n));
}

// In a solid pattern the foreground colour is the one that shows. The text is parsed and
// serialised again so that it takes the same form as the stored keys.
std::uint32_t Styles::fillFor(Color c) {
  std::string text = "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"" + argb(c) +
                     "\"/><bgColor indexed=\"64\"/></patternFill></fill>";
  pugi::xml_document tmp;
  tmp.load_string(text.c_str());
  return intern(fills_, fillNodes_, fillKeys_, xml::nodeText(tmp.first_child()));
}

std::uint32_t Styles::deriveBorder(std::uint32_t border, const Format& f) {
  pugi::xml_document tmp;
  pugi::xml_node n = tmp.append_copy(borderNodes_.at(border < borderNodes_.size() ? border : 0));
  // Newer writers say start/end for left/right.
  for (auto [from, to] : {std::pair{"start", "left"}, std::pair{"end", "right"}}) {
    if (pugi::xml_node s = child(n, from)) s.set_name(to);
  }
  // All five sides are made to exist first, so `apply` finds an element to replace and equal
  // borders come out with the same children.
  for (const char* side : {"left", "right", "top", "bottom", "diagonal"}) ensureChild(n, side, kBorderOrder);
  // An unset line leaves the side as it was. A set one replaces the whole element at its old
  // position, so no former style or colour remains; `LineStyle::None` thus clears the side.
  auto apply = [&](const char* side, const std::optional<Line>& line) {
    if (!line) return;
    pugi::xml_node s = child(n, side);
    pugi::xml_node fresh = n.insert_child_before(side, s);
    n.remove_child(s);
    if (const char* style = lineName(line->style)) {
      fresh.append_attribute("style") = style;
      pugi::xml_node color = fresh.append_child("color");
      if (line->color) color.append_attribute("rgb") = argb(*line->color).c_str();
      else color.append_attribute("auto") = "1";
    }
  };
  apply("left", f.left);
  apply("right", f.right);
  apply("top", f.top);
  apply("bottom", f.bottom);
  return intern(borders_, borderNodes_, borderKeys_, xml::nodeText(n));
}

StyleId Styles::derive(StyleId base, const Format& f) { return derive(base, f, changeKey(f)); }

// Text form of the changes, used as half of the cache key in `derive`. An unset field and one set
// to false must differ: unset bold adds \x1e, bold off adds "0.000000" and \x1f.
std::string Styles::changeKey(const Format& f) {
  std::string key;
  auto add = [&key](const auto& v) {
    if (v) key += xml::escaped(std::string(*v)) + '\x1f';
    else key += '\x1e';
  };
  auto addNum = [&key](const auto& v) {
    if (v) key += std::to_string(static_cast<double>(*v)) + '\x1f';
    else key += '\x1e';
  };
  auto addLine = [&](const std::optional<Line>& l) {
    if (!l) { key += '\x1e'; return; }
    key += std::to_string(static_cast<int>(l->style)) + ',' + (l->color ? std::to_string(l->color->rgb) : "a") + '\x1f';
  };
  add(f.numberFormat);
  add(f.font.name);
  addNum(f.font.size);
  addNum(f.font.bold);
  addNum(f.font.italic);
  addNum(f.font.underline);
  key += f.font.color ? std::to_string(f.font.color->rgb) : "-";
  key += f.fill ? std::to_string(f.fill->rgb) : "-";
  addNum(f.horizontal ? std::optional<int>(static_cast<int>(*f.horizontal)) : std::nullopt);
  addNum(f.vertical ? std::optional<int>(static_cast<int>(*f.vertical)) : std::nullopt);
  addNum(f.wrapText);
  addLine(f.left);
  addLine(f.right);
  addLine(f.top);
  addLine(f.bottom);
  return key;
}

// `key` must be `changeKey(f)`: on a cache hit `f` is not read at all. With the default sheet,
// bold on base 0 copies font 0 to font 1, sets fontId 1 and applyFont on a copy of format 0, and
// returns 1.
StyleId Styles::derive(StyleId base, const Format& f, const std::string& key) {
  // Done before the lookup, so unknown bases share the cache entries of format 0.
  if (base >= xfs_.size()) base = 0;
  auto cached = derived_.find({base, key});
  if (cached != derived_.end()) return cached->second;

  pugi::xml_document tmp;
  pugi::xml_node x = tmp.append_copy(xfs_[base]);
  if (f.numberFormat) {
    setAttr(x, "numFmtId", std::to_string(numFmtId(*f.numberFormat)));
    setAttr(x, "applyNumberFormat", "1");
  }
  const FontChange& fc = f.font;
  if (fc.name || fc.size || fc.bold || fc.italic || fc.underline || fc.color) {
    setAttr(x, "fontId", std::to_string(deriveFont(x.attribute("fontId").as_uint(), fc)));
    setAttr(x, "applyFont", "1");
  }
  if (f.fill) {
    setAttr(x, "fillId", std::to_string(fillFor(*f.fill)));
    setAttr(x, "applyFill", "1");
  }
  if (f.left || f.right || f.top || f.bottom) {
    setAttr(x, "borderId", std::to_string(deriveBorder(x.attribute("borderId").as_uint(), f)));
    setAttr(x, "applyBorder", "1");
  }
  if (f.horizontal || f.vertical || f.wrapText) {
    // Edits the copied alignment, so settings that `f` leaves unset, such as an indent, survive.
    pugi::xml_node a = ensureChild(x, "alignment", kXfOrder);
    if (f.horizontal) setAttr(a, "horizontal", hName(*f.horizontal));
    if (f.vertical) setAttr(a, "vertical", vName(*f.vertical));
    if (f.wrapText) {
      if (*f.wrapText) setAttr(a, "wrapText", "1");
      else a.remove_attribute("wrapText");
    }
    setAttr(x, "applyAlignment", "1");
  }
  // A template may omit these ids. Writing the zeros makes each reference explicit in the derived
  // format.
  for (const char* a : {"numFmtId", "fontId", "fillId", "borderId"}) {
    if (!x.attribute(a)) setAttr(x, a, "0");
  }
  // Two different changes can end in the same format, for instance when one sets what the base
  // already has; interning then gives both the same index.
  StyleId id = intern(cellXfs_, xfs_, xfKeys_, xml::nodeText(x));
  derived_.emplace(std::pair{base, key}, id);
  return id;
}

// Built-in date and time ids have no code in the file, so they are tested by range; other ids are
// judged by their custom code. An unknown style is not a date.
bool Styles::isDate(StyleId style) const {
  if (style >= xfs_.size()) return false;
  int id = xfs_[style].attribute("numFmtId").as_int();
  if ((id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58)) return true;
  auto it = customFormats_.find(id);
  return it != customFormats_.end() && dateCode(it->second);
}

// Edits font 0 in place, so formats that use it follow at once. Fonts derived earlier are separate
// copies and keep their own name and size.
void Styles::setDefaultFont(const std::string& name, double size) {
  pugi::xml_node n = fontNodes_.at(0);
  // The key must go before the node changes. Left behind, it would make a later request for the
  // old font return index 0, which now holds another one.
  fontKeys_.erase(xml::nodeText(n));
  ensureChild(n, "name", kFontOrder).remove_attribute("val");
  child(n, "name").append_attribute("val") = name.c_str();
  if (pugi::xml_node s = child(n, "scheme")) n.remove_child(s);
  pugi::xml_node sz = ensureChild(n, "sz", kFontOrder);
  sz.remove_attribute("val");
  sz.append_attribute("val") = number(size).c_str();
  fontKeys_.emplace(xml::nodeText(n), 0);
}

std::string Styles::xml() {
  // Appending entries does not touch the count attributes, so they are brought up to date here,
  // just before serialising.
  auto setCount = [](pugi::xml_node list, std::size_t n) {
    list.remove_attribute("count");
    list.prepend_attribute("count") = static_cast<unsigned>(n);
  };
  if (numFmts_) setCount(numFmts_, customFormats_.size());
  setCount(fonts_, fontNodes_.size());
  setCount(fills_, fillNodes_.size());
  setCount(borders_, borderNodes_.size());
  setCount(cellXfs_, xfs_.size());
  return xml::documentText(doc_);
}

}  // namespace workbook
