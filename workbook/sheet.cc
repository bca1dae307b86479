/*
 * Holds a sheet as rows that can be changed, kept in an ordered map, followed by rows streamed
 * through a RowWriter into a deflated temporary file. load() moves rows, columns and merges out of
 * the XML tree and leaves the other elements there; serialize() joins it all again in schema
 * order. The writer starts below the last row held, and checkEditable() refuses edits from its
 * first row on. RowWriter writes cell by cell, while put() settles whatever depends on row order
 * and leaves a block's XML to the threads. Texts and styles belong to the shared Context.
 */
#include "workbook/sheet.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "workbook/error.h"
#include "workbook/formula.h"
#include "workbook/row_block.h"
#include "workbook/sheet_impl.h"
#include "workbook/xml_dom.h"
#include "workbook/xml_text.h"

namespace workbook {
namespace {

// A name's position here is its rank among the worksheet's children: dimension is 1, cols 4,
// sheetData 5 and mergeCells 14. Excel expects the elements in this order, so both serialize() and
// the calls that add an element go by it.
constexpr std::string_view kWorksheetOrder[] = {
    "sheetPr", "dimension", "sheetViews", "sheetFormatPr", "cols", "sheetData", "sheetCalcPr",
    "sheetProtection", "protectedRanges", "scenarios", "autoFilter", "sortState", "dataConsolidate",
    "customSheetViews", "mergeCells", "phoneticPr", "conditionalFormatting", "dataValidations",
    "hyperlinks", "printOptions", "pageMargins", "pageSetup", "headerFooter", "rowBreaks", "colBreaks",
    "customProperties", "cellWatches", "ignoredErrors", "smartTags", "drawing", "legacyDrawing",
    "legacyDrawingHF", "drawingHF", "picture", "oleObjects", "controls", "webPublishItems", "tableParts",
    "extLst"};

// Bound for the calls that work on a range cell by cell and may create a cell at each place. A
// range of 26 columns by 100,000 rows has 2,600,000 cells and is refused.
constexpr std::size_t kMaxCellsPerCall = 2'000'000;

// Gives -1 for a name that is not in the list. serialize() writes such an element where it stands
// in the tree, without placing generated parts before it.
int orderOf(std::string_view name) {
  int i = 0;
  for (auto n : kWorksheetOrder) {
    if (n == name) return i;
    ++i;
  }
  return -1;
}

[[noreturn]] void damaged(const std::string& why) { throw Error("la hoja está dañada: " + why); }

// The reference comes from the sheet's own XML, so a failed parse is reported as a damaged sheet
// and not as a bad argument of the caller.
CellRef refOf(std::string_view text) {
  try {
    return parseCell(text);
  } catch (const Error&) {
    damaged("referencia de celda \"" + std::string(text) + "\" no válida");
  }
}

// std::from_chars does not depend on the locale, so "1.5" is read alike where the decimal sign is
// a comma. Empty text and numbers outside the range of a double are reported as damage.
double parseDouble(const char* s) {
  double v = 0;
  std::string_view t(s);
  auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  if (r.ec != std::errc()) damaged(std::string("número \"") + s + "\" no válido");
  return v;
}

// Both ends count, so A1:C10 gives 10 * 3 = 30. The rows are widened before the product because a
// whole sheet has 1,048,576 * 16,384 = 17,179,869,184 cells, too many for 32 bits.
std::size_t cellCount(const Range& r) {
  return static_cast<std::size_t>(r.row2 - r.row1 + 1) * (r.column2 - r.column1 + 1);
}

// Length of a value as Excel would show it in a General cell, for auto-fit.
std::uint32_t shownLength(const Context& ctx, const Cell& c) {
  // A text counts by its longest line, in characters: UTF-8 continuation bytes are skipped, so
  // "año" followed by a line "ab" gives 3. Types without a case of their own give 0, which leaves
  // the column's width alone.
  switch (c.type) {
    case CellType::Text: {
      const std::string& t = ctx.strings.text(c.index);
      std::uint32_t longest = 0, cur = 0;
      for (unsigned char ch : t) {
        if (ch == '\n') { longest = std::max(longest, cur); cur = 0; continue; }
        if ((ch & 0xC0) != 0x80) ++cur;
      }
      return std::max(longest, cur);
    }
    case CellType::Number: {
      std::string s;
      xml::appendNumber(s, c.number);
      return static_cast<std::uint32_t>(std::min<std::size_t>(s.size(), 11));
    }
    case CellType::Date: return 10;
    case CellType::DateTime: return 19;
    case CellType::Bool: return 9;
    default: return 0;
  }
}

// Text key for sorting: case and accents folded, "ñ" after "n" as in Spanish.
std::string foldText(std::string_view t) {
  std::string out;
  out.reserve(t.size());
  for (std::size_t i = 0; i < t.size(); ++i) {
    auto c = static_cast<unsigned char>(t[i]);
    if (c == 0xC3 && i + 1 < t.size()) {
      auto d = static_cast<unsigned char>(t[i + 1]) | 0x20;  // lower-case Latin-1 letter
      const char* base = nullptr;
      switch (d) {
        case 0xE0: case 0xE1: case 0xE2: case 0xE3: case 0xE4: case 0xE5: base = "a"; break;
        case 0xE7: base = "c"; break;
        case 0xE8: case 0xE9: case 0xEA: case 0xEB: base = "e"; break;
        case 0xEC: case 0xED: case 0xEE: case 0xEF: base = "i"; break;
        case 0xF1: base = "n\x7f"; break;
        case 0xF2: case 0xF3: case 0xF4: case 0xF5: case 0xF6: base = "o"; break;
        case 0xF9: case 0xFA: case 0xFB: case 0xFC: base = "u"; break;
        default: break;
      }
      if (base) {
        out += base;
        ++i;
        continue;
      }
    }
    out += static_cast<char>(c >= 'A' && c <= 'Z' ? c | 0x20 : c);
  }
  return out;
}

// The XML of streamed cells, the same whether the row writer writes a cell at a time or
// a block of rows on its threads.
constexpr const char* kSharedCell = " t=\"s\"><v>";
constexpr const char* kInlineCell = " t=\"inlineStr\"><is>";
constexpr const char* kValueCell = "><v>";
constexpr const char* kValueEnd = "</v></c>";

// The row number arrives as text because each cell of the row repeats it in its reference; it is
// converted once per row.
void openRow(std::string& out, const std::string& rowText) {
  out += "<row r=\"";
  out += rowText;
  out += "\">";
}

// Letters "C", row text "7" and style 4 give a cell with reference C7 and an s attribute of 4.
// Style 0 is what a missing s means, so it is left out. `type` ends the opening tag and opens the
// value, and the caller must add the value and its closing part.
void openCell(std::string& out, const std::string& letters, const std::string& rowText, StyleId style,
              const char* type) {
  out += "<c r=\"";
  out += letters;
  out += rowText;
  out += '"';
  if (style) {
    out += " s=\"";
    xml::appendUInt(out, style);
    out += '"';
  }
  out += type;
}

// The text must be valid UTF-8 already, as checkedText() returns it. Without the preserve
// attribute a reader may drop blanks at the ends of the text. This also closes the cell, so
// kValueEnd must not follow.
void inlineBody(std::string& out, std::string_view text) {
  out += xml::needsPreserve(text) ? "<t xml:space=\"preserve\">" : "<t>";
  xml::appendEscaped(out, text);
  out += "</t></is></c>";
}

// The width auto-fit gives a number: its shortest text, at most 11 characters.
std::uint32_t numberWidth(std::size_t length) { return static_cast<std::uint32_t>(std::min<std::size_t>(length, 11)); }

// The kinds are numbered in ascending sort order. A value stays at 4 when the row has no cell in
// the key's column, and also for a formula, whose result is not held.
struct SortValue {
  int kind = 4;  // 0 number, 1 text, 2 logical, 3 error, 4 empty
  double number = 0;
  std::string text;
};

}  // namespace

// ---- Context -------------------------------------------------------------

StyleId Context::dateStyle(StyleId base) {
  // Each base style is derived once and remembered. try_emplace first stores the base as its own
  // answer, which stands when the base already shows dates; otherwise the derived style replaces
  // it.
  auto [it, added] = dateStyles.try_emplace(base, base);
  if (added && !styles->isDate(base)) {
    Format f;
    f.numberFormat = kDateFormat;
    it->second = styles->derive(base, f);
  }
  return it->second;
}

// Kept in a map of its own because one base leads to different styles with and without the time. A
// base that already has a date format keeps that format here too.
StyleId Context::dateTimeStyle(StyleId base) {
  auto [it, added] = dateTimeStyles.try_emplace(base, base);
  if (added && !styles->isDate(base)) {
    Format f;
    f.numberFormat = kDateTimeFormat;
    it->second = styles->derive(base, f);
  }
  return it->second;
}

namespace {

std::string longText(std::uint32_t row, std::uint32_t column) {
  return "El texto de la celda " + cellName(row, column) + " tiene más de 32.767 caracteres, el máximo de Excel";
}

// blank() can move the column past the last one without an error, so the column is brought back to
// the last before its name is made for the message.
std::string notANumber(std::uint32_t row, std::uint32_t column) {
  return "El valor de la celda " + cellName(row, std::min(column, kMaxColumns)) + " no es un número válido";
}

std::string pastLastRow(const std::string& sheet) {
  return "La hoja " + sheet + " pasa de la última fila de Excel (1.048.576)";
}

std::string pastLastColumn(std::uint32_t row, const std::string& sheet) {
  return "La fila " + std::to_string(row) + " de la hoja " + sheet + " pasa de la última columna de Excel (XFD)";
}

// Whether the text is plain ASCII; throws Error when it is longer than a cell holds.
bool checkText(std::string_view t, std::uint32_t row, std::uint32_t column) {
  // One byte of 0x80 or more settles that the text is not ASCII, so the scan stops there.
  bool ascii = true;
  for (char c : t) {
    if (static_cast<unsigned char>(c) >= 0x80) { ascii = false; break; }
  }
  // The limit counts UTF-16 units, and a text never has more of those than UTF-8 bytes, so only
  // texts over 32,767 bytes are measured. 20,000 letters "ñ" take 40,000 bytes but 20,000 units
  // and pass.
  if (t.size() > 32767 && xml::utf16Length(t) > 32767) throw Error(longText(row, column));
  return ascii;
}

}  // namespace

// ASCII is valid UTF-8 as it stands and goes to the table without a copy; other text passes
// through validUtf8() first, as the table requires. Row and column serve only the error message.
std::uint32_t Context::text(std::string_view t, std::uint32_t row, std::uint32_t column) {
  if (checkText(t, row, column)) return strings.add(t);
  return strings.add(xml::validUtf8(t));
}

// The same check for text that stays out of the shared table: the caller gets a string of its own,
// to write in the cell and to keep for the sinks.
std::string Context::checkedText(std::string_view t, std::uint32_t row, std::uint32_t column) {
  if (checkText(t, row, column)) return std::string(t);
  return xml::validUtf8(t);
}

// ---- Sheet::Impl -----------------------------------------------------------

Sheet::Impl::Impl() = default;
Sheet::Impl::~Impl() = default;

// A new sheet starts from a small tree of the same shape as a template's, so serialize() and the
// layout calls need no separate path for it.
void Sheet::Impl::loadEmpty() {
  static const char kEmpty[] =
      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
      "<sheetViews><sheetView workbookViewId=\"0\"/></sheetViews>"
      "<sheetFormatPr defaultRowHeight=\"15\"/><sheetData/>"
      "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/>"
      "</worksheet>";
  dom.load_string(kEmpty);
}

// The context's styles and shared strings must be loaded before the sheet, since the cells' style
// numbers and text indexes are checked against them here.
void Sheet::Impl::load(std::string_view text) {
  // parse_ws_pcdata_single keeps text made only of blanks when it is its element's only content;
  // otherwise a cell holding a single space would read as empty.
  if (!dom.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_ws_pcdata_single)) {
    damaged("XML no válido");
  }
  pugi::xml_node root = dom.document_element();
  // Rows and cells are looked up below by their names without a prefix, so a root such as
  // x:worksheet is refused at once.
  if (std::string_view(root.name()) != "worksheet") damaged("no es una hoja de cálculo con el formato XML esperado");

  struct Shared {
    std::string text;
    std::uint32_t row, column;
  };
  // Shared formulas by their si: the first cell of a group carries the text, and the later ones
  // only name the group.
  std::map<std::string, Shared> shared;
  if (pugi::xml_node data = xml::child(root, "sheetData")) {
    std::uint32_t lastRow = 0;
    for (pugi::xml_node rn : data.children("row")) {
      // A row without a number follows the one before. Numbers must rise, so rows 1, 3, 2 are
      // refused, as are repeated rows.
      std::uint32_t r = rn.attribute("r") ? rn.attribute("r").as_uint() : lastRow + 1;
      if (r < 1 || r > kMaxRows || r <= lastRow) damaged("filas desordenadas o fuera de la hoja");
      lastRow = r;
      Row& row = rows[r];
      for (pugi::xml_attribute a : rn.attributes()) {
        std::string_view n = a.name();
        // The row number is the map's key, and spans could stop being true after edits, so neither
        // is kept. The other attributes are written back as they came.
        if (n != "r" && n != "spans") row.attrs.emplace_back(a.name(), a.value());
      }
      std::uint32_t lastCol = 0;
      for (pugi::xml_node cn : rn.children("c")) {
        std::uint32_t col = lastCol + 1;
        if (pugi::xml_attribute ra = cn.attribute("r")) {
          CellRef ref = refOf(ra.value());
          if (ref.row != r) damaged("celda fuera de su fila");
          col = ref.column;
        }
        // Columns must rise strictly within a row. cellAt(), find() and sort() use binary search
        // on this vector and would miss cells if it were not sorted.
        if (col <= lastCol || col > kMaxColumns) damaged("celdas desordenadas en la fila " + std::to_string(r));
        lastCol = col;
        Cell c;
        c.column = col;
        c.style = cn.attribute("s").as_uint();
        // A style number outside the style table falls back to the default style; the cell's value
        // is still read.
        if (c.style >= ctx->styles->size()) c.style = 0;
        std::string_view t = cn.attribute("t").value();
        pugi::xml_node v = cn.child("v");
        pugi::xml_node f = cn.child("f");
        if (f) {
          std::string ftext = f.text().get();
          std::string_view ft = f.attribute("t").value();
          std::string si = f.attribute("si").value();
          Formula formula;
          if (ft == "shared") {
            if (!ftext.empty()) {
              shared[si] = Shared{ftext, r, col};
            } else if (auto it = shared.find(si); it != shared.end()) {
              // A follower takes the group's text moved by its distance from the first cell: with
              // the first in C2, the cell C5 asks for a shift of 3 rows and 0 columns.
              ftext = shiftFormula(it->second.text, static_cast<long>(r) - it->second.row,
                                   static_cast<long>(col) - it->second.column);
            }
          } else if (ft == "array") {
            formula.arrayRef = f.attribute("ref").value();
          }
          if (!ftext.empty()) {
            formula.text = std::move(ftext);
            c.type = CellType::Formula;
            // The cell holds the formula's position in `formulas`. The result stored next to the
            // formula is not read, and serialize() writes the formula without one.
            c.index = static_cast<std::uint32_t>(formulas.size());
            formulas.push_back(std::move(formula));
          }
        } else if (t == "s") {
          if (v) {
            c.type = CellType::Text;
            c.index = v.text().as_uint();
            // An index past the table is refused here, where the sheet can be named as damaged;
            // later it would fail far from its cause, when the text is read.
            if (c.index >= ctx->strings.size()) damaged("texto compartido inexistente");
          }
        } else if (t == "inlineStr" || t == "str") {
          // Both forms end up as shared text cells, so the rest of the code knows one kind of
          // text. Inline runs are joined and lose their formatting.
          std::string s;
          if (t == "str") {
            s = v.text().get();
          } else {
            for (pugi::xml_node tn : cn.child("is").children()) {
              if (xml::localName(tn) == "t") s += tn.text().get();
              for (pugi::xml_node rt : tn.children("t")) s += rt.text().get();
            }
          }
          c.type = CellType::Text;
          c.index = ctx->strings.add(xml::validUtf8(xml::unescapeOoxml(s)));
        } else if (t == "b") {
          if (v) {
            c.type = CellType::Bool;
            c.number = v.text().as_int() != 0;
          }
        } else if (t == "e") {
          if (v) {
            c.type = CellType::Error;
            // An error's code, such as #N/A, is kept in the string table, but serialize() writes
            // the code itself and not its index.
            c.index = ctx->strings.add(v.text().get());
          }
        } else if (t == "d") {
          if (v) {
            // A date written as ISO text stays text; it is not turned into a serial number.
            c.type = CellType::Text;
            c.index = ctx->strings.add(v.text().get());
          }
        } else if (v) {
          c.type = CellType::Number;
          c.number = parseDouble(v.text().get());
        }
        // Cells without a value are kept as well, because their style may still matter.
        row.cells.push_back(c);
      }
    }
    data.remove_children();  // the rows live in `rows` from now on
  }
  if (pugi::xml_node cols = xml::child(root, "cols")) {
    for (pugi::xml_node cn : cols.children("col")) {
      std::uint32_t lo = cn.attribute("min").as_uint(), hi = cn.attribute("max").as_uint();
      if (lo < 1 || hi < lo || hi > kMaxColumns) damaged("columnas fuera de la hoja");
      Column info;
      if (cn.attribute("width")) info.width = cn.attribute("width").as_double();
      info.hidden = cn.attribute("hidden").as_bool();
      info.custom = cn.attribute("customWidth").as_bool();
      if (cn.attribute("style")) info.style = cn.attribute("style").as_uint();
      for (pugi::xml_attribute a : cn.attributes()) {
        std::string_view n = a.name();
        if (n == "min" || n == "max" || n == "width" || n == "hidden" || n == "customWidth" || n == "style") continue;
        // Attributes this code does not use are kept escaped, each with a space before it, so
        // serialize() can append them as they are.
        info.extra += ' ';
        info.extra += a.name();
        info.extra += "=\"" + xml::escaped(a.value(), true) + "\"";
      }
      // One element for columns 2 to 5 becomes four entries, so that each column can change on its
      // own. serialize() joins equal neighbours again.
      for (std::uint32_t c = lo; c <= hi; ++c) columns[c] = info;
    }
    root.remove_child(cols);
  }
  if (pugi::xml_node mc = xml::child(root, "mergeCells")) {
    for (pugi::xml_node m : mc.children("mergeCell")) {
      try {
        merges.push_back(parseRange(m.attribute("ref").value()));
      } catch (const Error&) {
        damaged("celdas combinadas no válidas");
      }
    }
    root.remove_child(mc);
  }
  if (pugi::xml_node dim = xml::child(root, "dimension")) root.remove_child(dim);
  if (!xml::child(root, "sheetData")) xml::ensureChild(root, "sheetData", kWorksheetOrder);
}

// Creates the row and the cell when they are missing and checks no limits, so callers go through
// checkEditable() first. The reference points into the row's vector: adding another cell to that
// row can make it invalid.
Cell& Sheet::Impl::cellAt(std::uint32_t r, std::uint32_t column) {
  std::vector<Cell>& cells = rows[r].cells;
  auto fresh = [&] {
    // A new cell takes its column's format, as in Excel.
    Cell c{column};
    if (auto col = columns.find(column); col != columns.end() && col->second.style) c.style = *col->second.style;
    return c;
  };
  // Filling a row from left to right ends here, with neither a search nor cells to move.
  if (cells.empty() || cells.back().column < column) {
    cells.push_back(fresh());
    return cells.back();
  }
  auto it = std::lower_bound(cells.begin(), cells.end(), column,
                             [](const Cell& c, std::uint32_t col) { return c.column < col; });
  if (it != cells.end() && it->column == column) return *it;
  return *cells.insert(it, fresh());
}

// Looks without creating anything and gives null when the row or the cell is missing. The pointer
// is good until the row's cells change.
const Cell* Sheet::Impl::find(std::uint32_t r, std::uint32_t column) const {
  auto rit = rows.find(r);
  if (rit == rows.end()) return nullptr;
  const std::vector<Cell>& cells = rit->second.cells;
  auto it = std::lower_bound(cells.begin(), cells.end(), column,
                             [](const Cell& c, std::uint32_t col) { return c.column < col; });
  return it != cells.end() && it->column == column ? &*it : nullptr;
}

std::uint32_t Sheet::Impl::streamStart() const { return writer ? writer->state().first : 0; }

std::uint32_t Sheet::Impl::streamLastRow() const { return writer ? writer->state().lastRow : 0; }

// With a writer started at row 10, row 9 can still change and row 10 cannot, even if nothing has
// been written to it yet: the rows from there on belong to the stream.
void Sheet::Impl::checkEditable(std::uint32_t r, std::uint32_t column) const {
  checkCell(r, column);
  if (writer && r >= writer->state().first) {
    throw Error("La celda " + cellName(r, column) + " de la hoja " + name +
                " no se puede cambiar: desde la fila " + std::to_string(writer->state().first) +
                " la hoja se escribe fila por fila");
  }
}

// Gives one held row in the form the sinks take, with columns still ascending. Empty, error and
// formula cells are left out. `out` is emptied first so that a caller can use one vector for many
// rows.
void Sheet::Impl::feedRow(std::uint32_t, const Row& row, std::vector<FeedCell>& out) const {
  out.clear();
  for (const Cell& c : row.cells) {
    switch (c.type) {
      case CellType::Number: case CellType::Date: case CellType::DateTime: case CellType::Bool:
      case CellType::Text:
        out.push_back(FeedCell{c.column, c.type, c.number, c.index});
        break;
      default: break;
    }
  }
}

// The sheet's XML is head, then the streamed rows, then tail. Head ends with the rows held in
// memory and tail begins by closing sheetData, so the streamed rows fall inside that element
// without being unpacked.
void Sheet::Impl::serialize(std::string& head, WrittenRows& written, std::string& tail, bool selected) {
  // Every row written, with the widths it had, before they are read below.
  written = writer ? writer->state().finish() : WrittenRows{};
  pugi::xml_node root = dom.document_element();
  // Selected tab.
  pugi::xml_node views = xml::child(root, "sheetViews");
  if (!views && selected) {
    views = xml::ensureChild(root, "sheetViews", kWorksheetOrder);
    views.append_child("sheetView").append_attribute("workbookViewId") = "0";
  }
  if (views) {
    if (pugi::xml_node v = xml::child(views, "sheetView")) {
      // The old mark is removed whether or not this sheet is selected, so a template's selection
      // does not remain and the attribute is not written twice.
      v.remove_attribute("tabSelected");
      if (selected) v.append_attribute("tabSelected") = "1";
    }
  }

  // Auto-fit widths from what is written.
  if (autoFit) {
    std::map<std::uint32_t, std::uint32_t> longest;
    for (auto& [r, row] : rows) {
      for (const Cell& c : row.cells) {
        std::uint32_t& l = longest[c.column];
        l = std::max(l, shownLength(*ctx, c));
      }
    }
    if (writer) {
      // Position 0 of these widths stands for no column, as columns count from 1. The longer of
      // the held and the streamed content decides.
      const auto& w = writer->state().widths;
      for (std::size_t c = 1; c < w.size(); ++c) {
        if (w[c]) longest[static_cast<std::uint32_t>(c)] = std::max(longest[static_cast<std::uint32_t>(c)], w[c]);
      }
    }
    for (auto [c, l] : longest) {
      if (l == 0) continue;
      // Creates the column's entry when it had none, so that the width gets written. Hidden
      // columns keep the width they had.
      Column& col = columns[c];
      if (col.hidden) continue;
      // A length of 20 gives 20 * 1.1 + 2 = 24. From 231 on the result would pass 255, the widest
      // a column may be, and is cut there.
      col.width = std::min(255.0, l * 1.1 + 2);
      col.custom = true;
    }
  }

  // Used range.
  std::uint32_t r1 = 0, r2 = 0, c1 = 0, c2 = 0;
  // Rows and columns count from 1, so 0 in these four variables means that nothing has been
  // covered yet.
  auto cover = [&](std::uint32_t r, std::uint32_t lo, std::uint32_t hi) {
    if (!r1 || r < r1) r1 = r;
    r2 = std::max(r2, r);
    if (!c1 || lo < c1) c1 = lo;
    c2 = std::max(c2, hi);
  };
  for (auto& [r, row] : rows) {
    if (!row.cells.empty()) cover(r, row.cells.front().column, row.cells.back().column);
  }
  if (writer && writer->state().lastRow) {
    const auto& s = writer->state();
    cover(s.first, s.minColumn, s.maxColumn);
    cover(s.lastRow, s.minColumn, s.maxColumn);
  }
  std::string dimension = "<dimension ref=\"";
  // A sheet without cells still names a range, A1.
  dimension += r1 ? rangeName(Range{r1, c1, r2, c2}) : "A1";
  dimension += "\"/>";

  std::string cols;
  if (!columns.empty()) {
    cols = "<cols>";
    for (auto it = columns.begin(); it != columns.end();) {
      auto end = std::next(it);
      std::uint32_t hi = it->first;
      // Joins neighbouring columns whose settings are all equal: B to E alike become one element
      // with min 2 and max 5. A missing column or any difference ends the run.
      while (end != columns.end() && end->first == hi + 1 && end->second == it->second) {
        hi = end->first;
        ++end;
      }
      const Column& c = it->second;
      cols += "<col min=\"" + std::to_string(it->first) + "\" max=\"" + std::to_string(hi) + "\" width=\"";
      // The width is written for every run; a column known only for its style or for being hidden
      // gets the fixed value.
      xml::appendNumber(cols, c.width.value_or(9.140625));
      cols += '"';
      if (c.style) cols += " style=\"" + std::to_string(*c.style) + "\"";
      if (c.hidden) cols += " hidden=\"1\"";
      if (c.custom) cols += " customWidth=\"1\"";
      cols += c.extra;
      cols += "/>";
      it = end;
    }
    cols += "</cols>";
  }

  std::string mergeXml;
  if (!merges.empty()) {
    mergeXml = "<mergeCells count=\"" + std::to_string(merges.size()) + "\">";
    for (const Range& m : merges) mergeXml += "<mergeCell ref=\"" + rangeName(m) + "\"/>";
    mergeXml += "</mergeCells>";
  }

  std::string rowsXml;
  for (auto& [r, row] : rows) {
    // A row can exist with nothing to say, for instance after sort() took its cells away. One with
    // only attributes or a height is still written.
    if (row.cells.empty() && row.attrs.empty() && !row.height) continue;
    std::string rtext = std::to_string(r);
    rowsXml += "<row r=\"" + rtext + "\"";
    for (auto& [n, v] : row.attrs) {
      // A height set by setRowHeight() replaces the template's two height attributes. Writing both
      // would repeat an attribute, which XML does not allow.
      if (row.height && (n == "ht" || n == "customHeight")) continue;
      rowsXml += ' ' + n + "=\"" + xml::escaped(v, true) + "\"";
    }
    if (row.height) {
      rowsXml += " ht=\"";
      xml::appendNumber(rowsXml, *row.height);
      rowsXml += "\" customHeight=\"1\"";
    }
    rowsXml += '>';
    for (const Cell& c : row.cells) {
      rowsXml += "<c r=\"" + columnLetters(c.column) + rtext + "\"";
      if (c.style) rowsXml += " s=\"" + std::to_string(c.style) + "\"";
      // Each case finishes its cell and continues with the next one of the row.
      switch (c.type) {
        case CellType::Empty: rowsXml += "/>"; continue;
        case CellType::Number: case CellType::Date: case CellType::DateTime:
          rowsXml += "><v>";
          xml::appendNumber(rowsXml, c.number);
          rowsXml += "</v></c>";
          continue;
        case CellType::Bool: rowsXml += c.number != 0 ? " t=\"b\"><v>1</v></c>" : " t=\"b\"><v>0</v></c>"; continue;
        case CellType::Text: rowsXml += " t=\"s\"><v>" + std::to_string(c.index) + "</v></c>"; continue;
        case CellType::Error:
          rowsXml += " t=\"e\"><v>" + xml::escaped(ctx->strings.text(c.index)) + "</v></c>";
          continue;
        case CellType::Formula: {
          const Formula& f = formulas[c.index];
          rowsXml += "><f";
          if (!f.arrayRef.empty()) rowsXml += " t=\"array\" ref=\"" + xml::escaped(f.arrayRef, true) + "\"";
          rowsXml += '>';
          xml::appendEscaped(rowsXml, f.text);
          rowsXml += "</f></c>";
          continue;
        }
      }
    }
    rowsXml += "</row>";
  }

  head = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<";
  head += root.name();
  // The root's attributes include the namespace declarations, which the elements copied from the
  // tree below may need for their prefixes.
  for (pugi::xml_attribute a : root.attributes()) {
    head += ' ';
    head += a.name();
    head += "=\"" + xml::escaped(a.value(), true) + "\"";
  }
  head += '>';
  std::string* out = &head;
  struct Generated {
    int order;
    const std::string* text;
  };
  std::string dataOpen = "<sheetData>";
  // The parts made above, in ascending order: emitUpTo() stops at the first that is not due yet,
  // so one out of order would hold back those behind it.
  std::vector<Generated> pending = {{orderOf("dimension"), &dimension},
                                    {orderOf("cols"), &cols},
                                    {orderOf("sheetData"), &dataOpen},
                                    {orderOf("mergeCells"), &mergeXml}};
  std::size_t next = 0;
  // Writes the generated parts that come before `order`. In a sheet with only sheetViews and
  // pageMargins, dimension goes out before the first, and cols, sheetData and mergeCells before
  // the second.
  auto emitUpTo = [&](int order) {
    while (next < pending.size() && pending[next].order < order) {
      *out += *pending[next].text;
      // At this point the held rows close the head, and all later output goes to the tail.
      if (pending[next].text == &dataOpen) {
        head += rowsXml;
        out = &tail;
        tail = "</sheetData>";
      }
      ++next;
    }
  };
  for (pugi::xml_node c : root.children()) {
    if (c.type() != pugi::node_element) continue;
    std::string_view ln = xml::localName(c);
    int order = orderOf(ln);
    // Where the tree still has one of the generated elements, the added 1 makes the generated part
    // due at that very place; the tree's own is then skipped.
    if (order >= 0) emitUpTo(order + (ln == "dimension" || ln == "cols" || ln == "sheetData" || ln == "mergeCells"));
    if (ln == "dimension" || ln == "cols" || ln == "sheetData" || ln == "mergeCells") continue;
    *out += xml::nodeText(c);
  }
  // Higher than any rank, so whatever is left goes out, such as mergeCells in a sheet with no
  // element after it.
  emitUpTo(1 << 30);
  *out += "</";
  *out += root.name();
  *out += '>';
}

// ---- Sheet -----------------------------------------------------------------

Sheet::Sheet(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Sheet::~Sheet() = default;

const std::string& Sheet::name() const { return impl_->name; }

// The name changes only after checkName() has returned; if it throws, the old name stays.
void Sheet::rename(const std::string& name) {
  impl_->ctx->checkName(impl_.get(), name);
  impl_->name = name;
}

// The limits and the text are checked before the cell is looked up, so a refused text neither
// creates a cell nor changes one. Only type and index are set; the cell's style stays.
void Sheet::setText(std::uint32_t row, std::uint32_t column, std::string_view text) {
  impl_->checkEditable(row, column);
  std::uint32_t index = impl_->ctx->text(text, row, column);
  Cell& c = impl_->cellAt(row, column);
  c.type = CellType::Text;
  c.index = index;
}

void Sheet::setNumber(std::uint32_t row, std::uint32_t column, double value) {
  impl_->checkEditable(row, column);
  // Infinity and NaN have no form as a number in a cell, so they stop here.
  if (!std::isfinite(value)) {
    throw Error("El valor de la celda " + cellName(row, column) + " no es un número válido");
  }
  Cell& c = impl_->cellAt(row, column);
  c.type = CellType::Number;
  c.number = value;
}

void Sheet::setDate(std::uint32_t row, std::uint32_t column, const Date& date) {
  impl_->checkEditable(row, column);
  // The serial is found before the cell is touched: if the date is refused, no empty cell is left
  // behind.
  double s = serial(date);
  Cell& c = impl_->cellAt(row, column);
  // The date format is added to the style the cell has, so its font, fill or borders remain, and a
  // cell already formatted as a date is not restyled.
  c.style = impl_->ctx->dateStyle(c.style);
  c.type = CellType::Date;
  c.number = s;
}

void Sheet::setDateTime(std::uint32_t row, std::uint32_t column, const DateTime& value) {
  impl_->checkEditable(row, column);
  double s = serial(value);
  Cell& c = impl_->cellAt(row, column);
  c.style = impl_->ctx->dateTimeStyle(c.style);
  c.type = CellType::DateTime;
  c.number = s;
}

void Sheet::setBool(std::uint32_t row, std::uint32_t column, bool value) {
  impl_->checkEditable(row, column);
  Cell& c = impl_->cellAt(row, column);
  c.type = CellType::Bool;
  c.number = value ? 1 : 0;
}

void Sheet::setFormula(std::uint32_t row, std::uint32_t column, std::string_view formula) {
  impl_->checkEditable(row, column);
  std::string text = checkedFormula(formula, cellName(row, column));
  Cell& c = impl_->cellAt(row, column);
  // The index means a place in `formulas` only for a formula cell; for a text cell it is a place
  // in the string table. A formula is therefore replaced in its slot, and any other cell gets a
  // new slot.
  if (c.type != CellType::Formula) {
    c.index = static_cast<std::uint32_t>(impl_->formulas.size());
    impl_->formulas.push_back(Formula{std::move(text), {}});
  } else {
    impl_->formulas[c.index] = Formula{std::move(text), {}};
  }
  c.type = CellType::Formula;
}

void Sheet::setValue(std::uint32_t row, std::uint32_t column, const Value& value) {
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          impl_->checkEditable(row, column);
          // Emptying changes only a cell that exists, so no cell is created to hold nothing. Its
          // style stays.
          if (impl_->find(row, column)) impl_->cellAt(row, column).type = CellType::Empty;
        } else if constexpr (std::is_same_v<T, std::string>) {
          setText(row, column, v);
        } else if constexpr (std::is_same_v<T, double>) {
          setNumber(row, column, v);
        } else if constexpr (std::is_same_v<T, bool>) {
          setBool(row, column, v);
        } else if constexpr (std::is_same_v<T, Date>) {
          setDate(row, column, v);
        } else {
          setDateTime(row, column, v);
        }
      },
      value);
}

void Sheet::setText(std::string_view cell, std::string_view text) {
  CellRef r = parseCell(cell);
  setText(r.row, r.column, text);
}
void Sheet::setNumber(std::string_view cell, double value) {
  CellRef r = parseCell(cell);
  setNumber(r.row, r.column, value);
}
void Sheet::setDate(std::string_view cell, const Date& date) {
  CellRef r = parseCell(cell);
  setDate(r.row, r.column, date);
}
void Sheet::setValue(std::string_view cell, const Value& value) {
  CellRef r = parseCell(cell);
  setValue(r.row, r.column, value);
}
void Sheet::setFormula(std::string_view cell, std::string_view formula) {
  CellRef r = parseCell(cell);
  setFormula(r.row, r.column, formula);
}

void Sheet::clear(std::string_view range) {
  Range r = parseRange(range);
  // Goes through the rows that exist, not the whole range, so clearing entire columns costs no
  // more than the rows held. Cells stay in place with their styles.
  for (auto it = impl_->rows.lower_bound(r.row1); it != impl_->rows.end() && it->first <= r.row2; ++it) {
    for (Cell& c : it->second.cells) {
      if (c.column >= r.column1 && c.column <= r.column2) {
        impl_->checkEditable(it->first, c.column);
        c.type = CellType::Empty;
      }
    }
  }
}

Value Sheet::value(std::uint32_t row, std::uint32_t column) const {
  checkCell(row, column);
  const Cell* c = impl_->find(row, column);
  if (!c) return {};
  switch (c->type) {
    case CellType::Number: return c->number;
    case CellType::Date: return dateFromSerial(c->number);
    case CellType::DateTime: {
      Date d = dateFromSerial(c->number);
      double frac = c->number - std::floor(c->number);
      auto secs = static_cast<int>(std::lround(frac * 86400));
      return DateTime{d.year, d.month, d.day, secs / 3600, secs / 60 % 60, secs % 60};
    }
    case CellType::Bool: return c->number != 0;
    // An error cell gives its code as text, for example "#N/A". Formulas fall under the default
    // and give no value; formula() reads their text.
    case CellType::Text: case CellType::Error: return impl_->ctx->strings.text(c->index);
    default: return {};
  }
}

Value Sheet::value(std::string_view cell) const {
  CellRef r = parseCell(cell);
  return value(r.row, r.column);
}

std::optional<std::string> Sheet::formula(std::string_view cell) const {
  CellRef r = parseCell(cell);
  const Cell* c = impl_->find(r.row, r.column);
  if (!c || c->type != CellType::Formula) return std::nullopt;
  return impl_->formulas[c->index].text;
}

void Sheet::setColumnWidth(std::uint32_t column, double width) {
  columnLetters(column);  // range check
  // Written as a negated test so that NaN, for which every comparison is false, is refused too.
  if (!(width >= 0 && width <= 255)) {
    throw Error("El ancho de la columna " + columnLetters(column) + " debe estar entre 0 y 255");
  }
  Column& c = impl_->columns[column];
  // Width 0 hides the column and leaves its earlier width stored; any other width shows it again.
  if (width == 0) {
    c.hidden = true;
  } else {
    c.hidden = false;
    c.width = width;
  }
  c.custom = true;
}

// Takes one column or a pair: "C" means C to C, and "E:B" is turned round to B to E.
void Sheet::setColumnWidth(std::string_view columns, double width) {
  std::string_view a = columns.substr(0, columns.find(':'));
  std::string_view b = columns.find(':') == std::string_view::npos ? a : columns.substr(columns.find(':') + 1);
  std::uint32_t lo = columnNumber(a), hi = columnNumber(b);
  if (lo > hi) std::swap(lo, hi);
  for (std::uint32_t c = lo; c <= hi; ++c) setColumnWidth(c, width);
}

void Sheet::setRowHeight(std::uint32_t row, double points) {
  // Streamed rows are refused by row alone, so checking column 1 is enough for the whole row.
  impl_->checkEditable(row, 1);
  if (!(points >= 0 && points <= 409)) {
    throw Error("El alto de la fila " + std::to_string(row) + " debe estar entre 0 y 409 puntos");
  }
  // Creates the row when it is missing, and it then counts as the last one held: after a height
  // for row 20, rows() can start no higher than row 21.
  impl_->rows[row].height = points;
}

void Sheet::setPrintLayout(const PrintLayout& layout) {
  // Rows 0 and 0 mean no repeated rows. Otherwise both are needed, in order and within the sheet:
  // 1 and 3 pass, while 0 and 3 or 3 and 1 are refused.
  if (layout.titleRow1 || layout.titleRow2) {
    if (!layout.titleRow1 || layout.titleRow2 < layout.titleRow1 || layout.titleRow2 > kMaxRows) {
      throw Error("Las filas que se repiten al imprimir la hoja " + impl_->name + " no son válidas");
    }
    impl_->printTitles = std::make_pair(layout.titleRow1, layout.titleRow2);
  } else {
    impl_->printTitles.reset();
  }
  pugi::xml_node root = impl_->dom.document_element();
  static constexpr std::string_view kSheetPrOrder[] = {"tabColor", "outlinePr", "pageSetUpPr"};
  pugi::xml_node pr = xml::ensureChild(xml::ensureChild(root, "sheetPr", kWorksheetOrder), "pageSetUpPr", kSheetPrOrder);
  xml::setAttr(pr, "fitToPage", layout.pagesWide ? "1" : "0");
  // Margins come before the page setup; a sheet without them gets Excel's own.
  if (!xml::child(root, "pageMargins")) {
    pugi::xml_node m = xml::ensureChild(root, "pageMargins", kWorksheetOrder);
    for (auto [name, value] : {std::pair{"left", "0.7"}, {"right", "0.7"}, {"top", "0.75"}, {"bottom", "0.75"},
                               {"header", "0.3"}, {"footer", "0.3"}})
      xml::setAttr(m, name, value);
  }
  pugi::xml_node setup = xml::ensureChild(root, "pageSetup", kWorksheetOrder);
  xml::setAttr(setup, "orientation", layout.landscape ? "landscape" : "portrait");
  // Both limits from an earlier layout go first, so a layout without pagesWide does not keep them.
  setup.remove_attribute("fitToWidth");
  setup.remove_attribute("fitToHeight");
  if (layout.pagesWide) {
    xml::setAttr(setup, "fitToWidth", std::to_string(layout.pagesWide));
    // Height 0 lets the sheet take as many pages down as it needs, with only the width fitted.
    xml::setAttr(setup, "fitToHeight", "0");
  }
}

// Only sets a mark. The widths are worked out in serialize(), so cells added after this call count
// as well.
void Sheet::autoFitColumns() { impl_->autoFit = true; }

void Sheet::format(std::string_view range, const Format& f) {
  Range r = parseRange(range);
  Styles& styles = *impl_->ctx->styles;
  // The cells of one range take a few formats: each derived once.
  const std::string key = Styles::changeKey(f);
  std::vector<std::pair<StyleId, StyleId>> seen;
  // Looks through the bases met so far. The list stays short even for a large range, since its
  // length is the number of different styles and not of cells.
  auto derive = [&](StyleId base) {
    for (const auto& [from, to] : seen)
      if (from == base) return to;
    const StyleId to = styles.derive(base, f, key);
    seen.emplace_back(base, to);
    return to;
  };
  // Entire columns, such as B:C, put the format on the column and on the cells that exist. Cells
  // made later take it from the column in cellAt(), so the million places of each column need not
  // be created.
  if (r.row1 == 1 && r.row2 == kMaxRows) {
    for (std::uint32_t c = r.column1; c <= r.column2; ++c) {
      Column& col = impl_->columns[c];
      col.style = derive(col.style.value_or(0));
    }
    // Tells an active row writer that its copy of the column styles is out of date; without it,
    // the following streamed rows would keep the old format.
    ++impl_->columnsVersion;
    for (auto& [rn, row] : impl_->rows) {
      auto c = std::lower_bound(row.cells.begin(), row.cells.end(), r.column1,
                                [](const Cell& cell, std::uint32_t column) { return cell.column < column; });
      for (; c != row.cells.end() && c->column <= r.column2; ++c) c->style = derive(c->style);
    }
    return;
  }
  if (cellCount(r) > kMaxCellsPerCall) {
    throw Error("El rango " + std::string(range) + " es demasiado grande para darle formato celda por celda");
  }
  // The limits only grow downwards and to the right, so if the last cell of the range can be
  // edited, all of them can.
  impl_->checkEditable(r.row2, r.column2);
  for (std::uint32_t rn = r.row1; rn <= r.row2; ++rn) {
    for (std::uint32_t cn = r.column1; cn <= r.column2; ++cn) {
      // Creates the missing cells, since an empty cell can carry a format only if it exists.
      Cell& c = impl_->cellAt(rn, cn);
      c.style = derive(c.style);
    }
  }
}

void Sheet::setBorders(std::string_view range, const RangeBorders& b) {
  Range r = parseRange(range);
  if (cellCount(r) > kMaxCellsPerCall) {
    throw Error("El rango " + std::string(range) + " es demasiado grande para ponerle bordes");
  }
  impl_->checkEditable(r.row2, r.column2);
  Styles& styles = *impl_->ctx->styles;
  for (std::uint32_t rn = r.row1; rn <= r.row2; ++rn) {
    for (std::uint32_t cn = r.column1; cn <= r.column2; ++cn) {
      Format f;
      // The outer borders apply at the range's edges and the inside ones between cells. In B2:D4,
      // B2 takes the outer border on its left and top and the inside ones on its right and bottom;
      // C3 takes only inside ones.
      f.left = cn == r.column1 ? b.left : b.insideVertical;
      f.right = cn == r.column2 ? b.right : b.insideVertical;
      f.top = rn == r.row1 ? b.top : b.insideHorizontal;
      f.bottom = rn == r.row2 ? b.bottom : b.insideHorizontal;
      // A cell that gets no border, such as the middle of a range with only an outline, is neither
      // created nor restyled.
      if (!f.left && !f.right && !f.top && !f.bottom) continue;
      Cell& c = impl_->cellAt(rn, cn);
      c.style = styles.derive(c.style, f);
    }
  }
}

void Sheet::merge(std::string_view range) {
  Range r = parseRange(range);
  if (r.row1 == r.row2 && r.column1 == r.column2) return;
  if (cellCount(r) > kMaxCellsPerCall) throw Error("El rango " + std::string(range) + " es demasiado grande para combinarlo");
  // Overlaps are looked for before any value is removed, so a refused merge leaves the cells as
  // they were.
  for (const Range& m : impl_->merges) {
    if (m.intersects(r)) {
      throw Error("No se pueden combinar las celdas " + rangeName(r) + " de la hoja " + impl_->name +
                  ": se superponen con las celdas combinadas " + rangeName(m));
    }
  }
  impl_->checkEditable(r.row2, r.column2);
  // Excel keeps only the top-left value of a merged range.
  for (auto it = impl_->rows.lower_bound(r.row1); it != impl_->rows.end() && it->first <= r.row2; ++it) {
    for (Cell& c : it->second.cells) {
      if (r.contains(it->first, c.column) && !(it->first == r.row1 && c.column == r.column1)) c.type = CellType::Empty;
    }
  }
  impl_->merges.push_back(r);
}

// Rows are sorted in three steps: the range's cells are taken out of their rows, an entry per row
// is ordered by its keys, and each group of cells goes back in at its new row. Row heights, row
// attributes and cells outside the range's columns stay where they are.
void Sheet::sort(std::string_view range, const std::vector<SortKey>& keys, bool hasHeader) {
  Range r = parseRange(range);
  // With a header, a range of one row becomes empty here and the next line returns.
  if (hasHeader) ++r.row1;
  if (r.row1 > r.row2 || keys.empty()) return;
  for (const SortKey& k : keys) {
    if (k.column < r.column1 || k.column > r.column2) {
      throw Error("La columna de ordenamiento " + columnLetters(k.column) + " no está dentro del rango " +
                  std::string(range));
    }
  }
  if (impl_->writer && r.row2 >= impl_->streamStart()) {
    throw Error("No se puede ordenar el rango " + std::string(range) + " de la hoja " + impl_->name +
                ": sus filas ya se escribieron fila por fila");
  }
  for (const Range& m : impl_->merges) {
    if (m.intersects(r)) {
      throw Error("No se puede ordenar el rango " + std::string(range) + " de la hoja " + impl_->name +
                  ": contiene celdas combinadas (" + rangeName(m) + ")");
    }
  }
  // Pull the range's cells out of their rows.
  std::map<std::uint32_t, std::vector<Cell>> taken;
  // The refusals come before this loop because from here on the cells are out of their rows until
  // the last loop puts them back.
  for (auto it = impl_->rows.lower_bound(r.row1); it != impl_->rows.end() && it->first <= r.row2; ++it) {
    std::vector<Cell>& cells = it->second.cells;
    auto lo = std::lower_bound(cells.begin(), cells.end(), r.column1,
                               [](const Cell& c, std::uint32_t col) { return c.column < col; });
    auto hi = std::upper_bound(cells.begin(), cells.end(), r.column2,
                               [](std::uint32_t col, const Cell& c) { return col < c.column; });
    // A row without cells in the range gets no place in `taken`, but it still gets an entry below,
    // with empty keys.
    if (lo == hi) continue;
    taken[it->first].assign(lo, hi);
    cells.erase(lo, hi);
  }
  std::size_t count = r.row2 - r.row1 + 1;
  struct Entry {
    std::uint32_t row;
    std::vector<SortValue> keys;
  };
  std::vector<Entry> entries;
  entries.reserve(count);
  const Context& ctx = *impl_->ctx;
  for (std::uint32_t rn = r.row1; rn <= r.row2; ++rn) {
    Entry e{rn, std::vector<SortValue>(keys.size())};
    if (auto it = taken.find(rn); it != taken.end()) {
      for (std::size_t k = 0; k < keys.size(); ++k) {
        for (const Cell& c : it->second) {
          if (c.column != keys[k].column) continue;
          SortValue& v = e.keys[k];
          switch (c.type) {
            case CellType::Number: case CellType::Date: case CellType::DateTime: v.kind = 0; v.number = c.number; break;
            // The folded text is made once per row here and not again in each comparison.
            case CellType::Text: v.kind = 1; v.text = foldText(ctx.strings.text(c.index)); break;
            case CellType::Bool: v.kind = 2; v.number = c.number; break;
            case CellType::Error: v.kind = 3; break;
            default: break;
          }
        }
      }
    }
    entries.push_back(std::move(e));
  }
  auto less = [&keys](const Entry& a, const Entry& b) {
    for (std::size_t k = 0; k < keys.size(); ++k) {
      const SortValue& x = a.keys[k];
      const SortValue& y = b.keys[k];
      // Empty keys are settled before the direction is looked at, so they stay at the end in
      // descending order too. Two empty keys tie, and the next key decides.
      if (x.kind == 4 || y.kind == 4) {
        if (x.kind != y.kind) return y.kind == 4;  // empty cells last either way
        continue;
      }
      int cmp;
      // Different kinds follow their numbers: ascending gives numbers, texts, logical values,
      // errors; descending gives the reverse.
      if (x.kind != y.kind) cmp = x.kind < y.kind ? -1 : 1;
      else if (x.kind == 1) cmp = x.text.compare(y.text);
      else cmp = x.number < y.number ? -1 : (x.number > y.number ? 1 : 0);
      if (cmp != 0) return keys[k].ascending ? cmp < 0 : cmp > 0;
    }
    return false;
  };
  // Rows equal in all keys keep their order, which only a stable sort promises.
  std::stable_sort(entries.begin(), entries.end(), less);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    auto it = taken.find(entries[i].row);
    if (it == taken.end()) continue;
    // With the range starting at row 2, an entry that was row 5 and sorts first goes to row 2, a
    // shift of -3.
    auto target = static_cast<std::uint32_t>(r.row1 + i);
    long shift = static_cast<long>(target) - static_cast<long>(entries[i].row);
    for (Cell& c : it->second) {
      // A formula moves with its row, so its text is shifted by the same number of rows. The text
      // is changed in place, as the cell keeps its index.
      if (c.type == CellType::Formula && shift != 0) {
        impl_->formulas[c.index].text = shiftFormula(impl_->formulas[c.index].text, shift, 0);
      }
      // The range's columns were emptied in every row, so cellAt() creates the cell here and no
      // other cell of the range is overwritten. Style and content are both copied.
      impl_->cellAt(target, c.column) = c;
    }
  }
}

// Gives the sheet's single writer, made at the first call. firstRow 0 means the row after the last
// one held or, once a writer exists, whatever row it began at; another start row is then refused.
RowWriter& Sheet::rows(std::uint32_t firstRow) {
  if (impl_->writer) {
    if (firstRow != 0 && firstRow != impl_->writer->state().first) {
      throw Error("La hoja " + impl_->name + " ya se escribe fila por fila desde la fila " +
                  std::to_string(impl_->writer->state().first));
    }
    return *impl_->writer;
  }
  std::uint32_t last = impl_->rows.empty() ? 0 : impl_->rows.rbegin()->first;
  if (firstRow == 0) firstRow = last + 1;
  checkCell(firstRow, 1);
  if (last >= firstRow) {
    throw Error("La hoja " + impl_->name + " no se puede escribir fila por fila desde la fila " +
                std::to_string(firstRow) + ": ya tiene celdas en la fila " + std::to_string(last));
  }
  impl_->writer = std::make_unique<RowWriter>(*impl_, firstRow);
  return *impl_->writer;
}

// ---- RowWriter ---------------------------------------------------------------

RowWriter::RowWriter(Sheet::Impl& sheet, std::uint32_t firstRow) : state_(std::make_unique<State>()) {
  state_->sheet = &sheet;
  state_->first = state_->row = firstRow;
  // The system removes a file made by tmpfile() when it is closed, so there is no name to clean
  // up.
  state_->file = std::tmpfile();
  if (!state_->file) throw Error("No se pudo crear un archivo temporal para la hoja " + sheet.name);
  state_->deflate = std::make_unique<ParallelDeflate>(
      state_->file, kDeflateLevel, "No se pudo escribir el archivo temporal de la hoja " + sheet.name + " (¿disco lleno?)");
  state_->buffer.reserve(1 << 20);
  state_->rowText = std::to_string(firstRow);
}

RowWriter::~RowWriter() {
  // The deflater goes first: it writes to the file closed on the next line, and its tasks return
  // blocks to the state, so both must still exist while it ends.
  state_->deflate.reset();
  if (state_->file) std::fclose(state_->file);
}

std::uint32_t RowWriter::row() const { return state_->row; }

// What is buffered goes to the threads as one chunk of the stream.
void RowWriter::State::flush() {
  if (buffer.empty()) return;
  deflate->add(std::move(buffer));
  // A moved-from string has no promised content, so the buffer starts again as a new one with its
  // room reserved.
  buffer = std::string();
  buffer.reserve(1 << 20);
}

// The order matters: the open row is closed, the last chunk handed over and the threads finished
// before anything they made is read. The file returned stays the writer's, which closes it when
// destroyed.
WrittenRows RowWriter::State::finish() {
  if (open) {
    buffer += "</row>";
    open = false;
  }
  flush();
  deflate->finish();
  // The threads fill these widths while they write their blocks, so they can be read only after
  // deflate->finish().
  for (const auto& w : blockWidths) {
    if (widths.size() < w->size()) widths.resize(w->size());
    for (std::size_t c = 0; c < w->size(); ++c) widths[c] = std::max(widths[c], (*w)[c]);
  }
  blockWidths.clear();
  return {file, deflate->crc(), deflate->size()};
}

StyleId RowWriter::State::columnStyle(std::uint32_t col) {
  // The column styles are copied into a vector by column number, so a streamed cell needs no map
  // lookup. The copy is made again only when the sheet's version number has moved.
  if (columnsVersion != sheet->columnsVersion) {
    columnStyles.clear();
    for (auto& [c, info] : sheet->columns) {
      if (!info.style) continue;
      if (columnStyles.size() <= c) columnStyles.resize(c + 1, 0);
      columnStyles[c] = *info.style;
    }
    columnsVersion = sheet->columnsVersion;
  }
  return col < columnStyles.size() ? columnStyles[col] : 0;
}

// Starts a cell. Both limits are tested before anything is added to the buffer, so a refused cell
// leaves no partial XML. The row's element opens with its first cell, so rows left blank write
// nothing.
void RowWriter::State::begin(std::uint32_t col, StyleId style, const char* type) {
  if (col > kMaxColumns) throw Error(pastLastColumn(row, sheet->name));
  if (!open) {
    if (row > kMaxRows) throw Error(pastLastRow(sheet->name));
    openRow(buffer, rowText);
    open = true;
    lastRow = row;
  }
  while (letters.size() <= col) letters.push_back(letters.empty() ? std::string() : columnLetters(static_cast<std::uint32_t>(letters.size())));
  // A cell without a style of its own takes its column's, as cellAt() does for the cells held in
  // memory.
  if (!style) style = columnStyle(col);
  openCell(buffer, letters[col], rowText, style, type);
  if (!minColumn || col < minColumn) minColumn = col;
  if (col > maxColumn) maxColumn = col;
}

RowWriter& RowWriter::text(std::string_view t, StyleId style) {
  State& s = *state_;
  // The text is checked before begin(), so one that is too long is refused while the buffer is
  // still whole. The column is limited only so that an error can name a real cell.
  std::uint32_t index = s.sheet->ctx->text(t, s.row, std::min(s.column, kMaxColumns));
  s.begin(s.column, style, kSharedCell);
  xml::appendUInt(s.buffer, index);
  s.buffer += kValueEnd;
  if (s.widths.size() <= s.column) s.widths.resize(s.column + 1);
  // Counted in bytes and cut at 255, the widest a column can be.
  auto len = static_cast<std::uint32_t>(std::min<std::size_t>(t.size(), 255));
  if (len > s.widths[s.column]) s.widths[s.column] = len;
  // Cells are collected for the sinks only when there are any; otherwise streaming keeps no cells
  // in memory.
  if (!s.sheet->sinks.empty()) s.pending.push_back(FeedCell{s.column, CellType::Text, 0, index});
  ++s.column;
  // A chunk goes out once it passes 1 MiB. It may end in the middle of a row, since the chunks
  // form one stream in the order they were added.
  if (s.buffer.size() > (1u << 20)) s.flush();
  return *this;
}

RowWriter& RowWriter::inlineText(std::string_view t, StyleId style) {
  State& s = *state_;
  std::string text = s.sheet->ctx->checkedText(t, s.row, std::min(s.column, kMaxColumns));
  s.begin(s.column, style, kInlineCell);
  inlineBody(s.buffer, text);
  if (s.widths.size() <= s.column) s.widths.resize(s.column + 1);
  auto len = static_cast<std::uint32_t>(std::min<std::size_t>(t.size(), 255));
  if (len > s.widths[s.column]) s.widths[s.column] = len;
  if (!s.sheet->sinks.empty()) {
    // The fed cell points to this string, so the string has to stay where it is until endRow() has
    // fed the sinks.
    s.ownTexts.push_back(std::move(text));
    s.pending.push_back(FeedCell{s.column, CellType::Text, 0, 0, &s.ownTexts.back()});
  }
  ++s.column;
  if (s.buffer.size() > (1u << 20)) s.flush();
  return *this;
}

RowWriter& RowWriter::number(double v, StyleId style) {
  State& s = *state_;
  if (!std::isfinite(v)) {
    throw Error(notANumber(s.row, s.column));
  }
  s.begin(s.column, style, kValueCell);
  // The number's length is read off the buffer and saves a second conversion: 1234.5 adds 6
  // characters, and a long fraction counts as 11.
  std::size_t before = s.buffer.size();
  xml::appendNumber(s.buffer, v);
  const std::uint32_t len = numberWidth(s.buffer.size() - before);
  s.buffer += kValueEnd;
  if (s.widths.size() <= s.column) s.widths.resize(s.column + 1);
  if (len > s.widths[s.column]) s.widths[s.column] = len;
  if (!s.sheet->sinks.empty()) s.pending.push_back(FeedCell{s.column, CellType::Number, v, 0});
  ++s.column;
  if (s.buffer.size() > (1u << 20)) s.flush();
  return *this;
}

RowWriter& RowWriter::boolean(bool v, StyleId style) {
  State& s = *state_;
  s.begin(s.column, style, v ? " t=\"b\"><v>1</v></c>" : " t=\"b\"><v>0</v></c>");
  if (!s.sheet->sinks.empty()) s.pending.push_back(FeedCell{s.column, CellType::Bool, v ? 1.0 : 0.0, 0});
  ++s.column;
  return *this;
}

// Common part of date() and dateTime(), which settle the style first. The width comes from them
// too, because the serial's digits in the buffer are not what the cell shows.
void RowWriter::State::serialCell(double v, StyleId style, std::uint32_t minWidth, CellType type) {
  begin(column, style, kValueCell);
  xml::appendNumber(buffer, v);
  buffer += kValueEnd;
  if (widths.size() <= column) widths.resize(column + 1);
  widths[column] = std::max<std::uint32_t>(widths[column], minWidth);
  if (!sheet->sinks.empty()) pending.push_back(FeedCell{column, type, v, 0});
  ++column;
}

RowWriter& RowWriter::date(const Date& d, StyleId style) {
  State& s = *state_;
  // Only a date without a style gets the date format, built on its column's style. A style given
  // by the caller is used unchanged.
  if (style == 0) style = s.sheet->ctx->dateStyle(s.columnStyle(s.column));
  s.serialCell(serial(d), style, 10, CellType::Date);
  return *this;
}

RowWriter& RowWriter::dateTime(const DateTime& d, StyleId style) {
  State& s = *state_;
  if (style == 0) style = s.sheet->ctx->dateTimeStyle(s.columnStyle(s.column));
  s.serialCell(serial(d), style, 19, CellType::DateTime);
  return *this;
}

RowWriter& RowWriter::value(const Value& v, StyleId style) {
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::monostate>) blank();
        else if constexpr (std::is_same_v<T, std::string>) text(x, style);
        else if constexpr (std::is_same_v<T, double>) number(x, style);
        else if constexpr (std::is_same_v<T, bool>) boolean(x, style);
        else if constexpr (std::is_same_v<T, Date>) date(x, style);
        else dateTime(x, style);
      },
      v);
  return *this;
}

// Only moves on and writes nothing. Going past the last column is no error by itself; the next
// cell in the row reports it.
RowWriter& RowWriter::blank(std::uint32_t columns) {
  state_->column += columns;
  return *this;
}

void RowWriter::endRow() {
  State& s = *state_;
  if (s.open) {
    s.buffer += "</row>";
    s.open = false;
  }
  // The sinks get every row, also one without cells. They are fed before the lists are cleared
  // because the fed cells point into ownTexts.
  if (!s.sheet->sinks.empty()) {
    for (RowSink* sink : s.sheet->sinks) sink->feed(s.row, s.pending);
    s.pending.clear();
    s.ownTexts.clear();
  }
  ++s.row;  // past the last row, the next cell reports the limit
  s.rowText = std::to_string(s.row);
  s.column = 1;
}

namespace {

// A block's rows as the row writer writes them cell by cell; `shared` gives the block's
// strings their places in the workbook's table, `plain` and `dated` the formats of
// cells without their own.
void writeBlock(const RowBlock& b, std::uint32_t first, const std::vector<std::uint32_t>& shared,
                const std::vector<StyleId>& plain, const std::vector<StyleId>& dated, std::vector<std::uint32_t>& widths,
                std::string& out) {
  std::vector<std::string> letters(b.lastColumn() + 1);
  // A block without cells has 0 for both columns; the test of c ends the loop before letters are
  // asked for column 0.
  for (std::uint32_t c = b.firstColumn(); c && c <= b.lastColumn(); ++c) letters[c] = columnLetters(c);
  widths.assign(b.lastColumn() + 1, 0);
  // An estimate of the XML's size that only saves reallocations; a longer result still fits, as
  // the string grows.
  out.reserve(b.cells().size() * 24 + b.rows() * 16);
  const std::vector<RowBlock::Cell>& cells = b.cells();
  std::string rowText;
  std::uint32_t start = 0;
  for (std::uint32_t r = 0; r < b.rows(); ++r) {
    const std::uint32_t end = b.rowEnds()[r];
    // A blank row writes nothing but keeps its number. With first = 10 and row ends 2, 2, 5, row
    // 10 has two cells, row 11 is left out and row 12 has three.
    if (end == start) continue;
    rowText = std::to_string(first + r);
    openRow(out, rowText);
    for (std::uint32_t i = start; i < end; ++i) {
      const RowBlock::Cell& c = cells[i];
      StyleId style = c.style;
      // The cell's own style comes first, then for dates the column's date style, then the
      // column's plain style, as in date() and begin().
      if (!style && c.type == RowBlock::Type::Date) style = dated[c.column];
      if (!style) style = plain[c.column];
      switch (c.type) {
        case RowBlock::Type::Shared:
          openCell(out, letters[c.column], rowText, style, kSharedCell);
          xml::appendUInt(out, shared[c.text]);
          out += kValueEnd;
          break;
        case RowBlock::Type::Inline:
          openCell(out, letters[c.column], rowText, style, kInlineCell);
          inlineBody(out, b.ownText(c.text));
          break;
        case RowBlock::Type::Number: {
          openCell(out, letters[c.column], rowText, style, kValueCell);
          const std::size_t before = out.size();
          xml::appendNumber(out, c.number);
          // Only numbers are measured here, because their text does not exist before. The other
          // widths were found while the block was filled, and put() has merged them.
          widths[c.column] = std::max(widths[c.column], numberWidth(out.size() - before));
          out += kValueEnd;
          break;
        }
        case RowBlock::Type::Date:
          openCell(out, letters[c.column], rowText, style, kValueCell);
          xml::appendNumber(out, c.number);
          out += kValueEnd;
          break;
      }
    }
    out += "</row>";
    start = end;
  }
}

}  // namespace

// On the caller's thread, put() does what depends on row order: it finds the first refused cell,
// gives the shared strings their indexes, settles column styles and feeds the sinks. Only then
// does it hand the block to the threads. The caller's block comes back empty and can be filled
// again.
void RowWriter::put(RowBlock&& block) {
  State& s = *state_;
  Sheet::Impl& sheet = *s.sheet;
  // A row counts as begun once a cell opened it or blank() moved the column, so both are tested.
  if (s.open || s.column != 1) throw Error("La hoja " + sheet.name + " recibe filas en medio de una fila");
  const std::uint32_t first = s.row;
  const std::vector<std::uint32_t>& ends = block.rowEnds();

  // The first cell the calls one by one would refuse: one the block found, or the first
  // of a row past the sheet's last.
  std::size_t pastLast = SIZE_MAX;
  // The block's first row beyond the sheet. With first = 1,048,570 and 10 rows, rows 0 to 6 of the
  // block still fit and `beyond` is 7. When all fit, it equals the row count and the loop below
  // does not run.
  std::uint32_t beyond = first + block.rows() > kMaxRows + 1 ? std::max(first, kMaxRows + 1) - first : block.rows();
  for (std::uint32_t r = beyond; r < block.rows(); ++r) {
    const std::uint32_t start = r == 0 ? 0 : ends[r - 1];
    // Blank rows past the end are accepted, as endRow() accepts them; only a cell there is an
    // error.
    if (ends[r] > start) {
      pastLast = start;
      break;
    }
  }
  // The earlier refusal in cell order wins. When both concern the same cell, the value's own is
  // thrown, because the row writer checks the value and the column before the row. Nothing has
  // been changed yet at this point.
  if (const auto& f = block.failure(); f && f->cell <= pastLast) {
    const std::uint32_t row = first + f->row;
    switch (f->kind) {
      case RowBlock::Failure::Kind::LongText: throw Error(longText(row, std::min(f->column, kMaxColumns)));
      case RowBlock::Failure::Kind::NotANumber: throw Error(notANumber(row, f->column));
      case RowBlock::Failure::Kind::BadDate: throw Error(f->message);
      case RowBlock::Failure::Kind::PastLastColumn: throw Error(pastLastColumn(row, sheet.name));
    }
  }
  if (pastLast != SIZE_MAX) throw Error(pastLastRow(sheet.name));

  // What depends on the rows before: the shared strings, in the order the cells first
  // use them, and the formats of cells without their own.
  Context& ctx = *sheet.ctx;
  std::vector<std::uint32_t> shared(block.strings().size());
  // Maps the block's string numbers to the workbook's: if its string 0 gets index 57, shared[0] is
  // 57 and the cells that use it are written with 57.
  block.strings().addTo(ctx.strings, [&](std::uint32_t i, std::uint32_t index) { shared[i] = index; });
  std::vector<StyleId> plain(block.lastColumn() + 1, 0), dated(block.lastColumn() + 1, 0);
  for (std::uint32_t c = block.firstColumn(); c && c <= block.lastColumn(); ++c) plain[c] = s.columnStyle(c);
  // Settled here and not on the threads because dateStyle() can add a style to the workbook.
  for (std::uint32_t c : block.dateColumns()) dated[c] = ctx.dateStyle(s.columnStyle(c));

  if (!sheet.sinks.empty()) {
    // Only columns that some sink reads are fed. `lastRead` ends a row's scan early, which works
    // because a row's cells are in column order.
    std::vector<char> read(block.lastColumn() + 1, 0);
    std::uint32_t lastRead = 0;
    for (std::uint32_t c = block.firstColumn(); c && c <= block.lastColumn(); ++c)
      for (RowSink* sink : sheet.sinks)
        if (sink->reads(c)) read[c] = 1, lastRead = c;
    std::vector<FeedCell> feed;
    // A deque keeps its strings in place as it grows, so the pointers in `feed` stay good until
    // the row has been fed.
    std::deque<std::string> own;
    std::uint32_t start = 0;
    for (std::uint32_t r = 0; r < block.rows(); ++r) {
      feed.clear();
      own.clear();
      for (std::uint32_t i = start; i < ends[r] && block.cells()[i].column <= lastRead; ++i) {
        const RowBlock::Cell& c = block.cells()[i];
        if (!read[c.column]) continue;
        switch (c.type) {
          case RowBlock::Type::Shared: feed.push_back(FeedCell{c.column, CellType::Text, 0, shared[c.text]}); break;
          case RowBlock::Type::Inline:
            own.emplace_back(block.ownText(c.text));
            feed.push_back(FeedCell{c.column, CellType::Text, 0, 0, &own.back()});
            break;
          case RowBlock::Type::Number: feed.push_back(FeedCell{c.column, CellType::Number, c.number, 0}); break;
          case RowBlock::Type::Date: feed.push_back(FeedCell{c.column, CellType::Date, c.number, 0}); break;
        }
      }
      // Blank rows are fed too, with no cells, just as endRow() does.
      for (RowSink* sink : sheet.sinks) sink->feed(first + r, feed);
      start = ends[r];
    }
  }

  const std::vector<std::uint32_t>& textWidths = block.widths();
  if (s.widths.size() < textWidths.size()) s.widths.resize(textWidths.size());
  for (std::size_t c = 0; c < textWidths.size(); ++c) s.widths[c] = std::max(s.widths[c], textWidths[c]);
  if (block.firstColumn()) {
    if (!s.minColumn || block.firstColumn() < s.minColumn) s.minColumn = block.firstColumn();
    s.maxColumn = std::max(s.maxColumn, block.lastColumn());
    // Goes backwards to the last row that has cells, since blank rows at the end do not count for
    // the used range.
    for (std::uint32_t r = block.rows(); r-- > 0;)
      if (ends[r] > (r == 0 ? 0 : ends[r - 1])) {
        s.lastRow = first + r;
        break;
      }
  }

  // The XML is written and deflated on the threads, in its place in the stream.
  s.flush();
  auto widths = std::make_shared<std::vector<std::uint32_t>>();
  // The task and the state share this vector: a thread fills it and State::finish() reads it
  // later.
  s.blockWidths.push_back(widths);
  // Taken before the block is moved away, since the row number below still needs it.
  const std::uint32_t count = block.rows();
  auto rows = std::make_shared<RowBlock>(std::move(block));
  {
    // Tasks return their blocks on other threads, so the list of spares is used only under this
    // lock.
    std::lock_guard<std::mutex> l(s.spareMutex);
    if (s.spareBlocks.empty()) {
      block = RowBlock();
    } else {
      block = std::move(s.spareBlocks.back());
      s.spareBlocks.pop_back();
    }
  }
  // A spare comes back with the rows it last held, so it is cleared before the caller fills it.
  block.clear();
  // The task refers to the writer's state, which has to outlive it; the destructor ends the
  // deflater before the state goes. The rest is owned by the task or shared with it, so later rows
  // do not disturb it.
  s.deflate->add([&s, rows, first, shared = std::move(shared), plain = std::move(plain), dated = std::move(dated),
                  widths](std::string& out) {
    writeBlock(*rows, first, shared, plain, dated, *widths, out);
    std::lock_guard<std::mutex> l(s.spareMutex);
    // The block is given back only after writeBlock() has finished, since the XML is made from its
    // cells and texts.
    s.spareBlocks.push_back(std::move(*rows));
  });
  // Blank rows count too: a block of 5 rows put at row 10 leaves the writer at row 15, with the
  // column still at 1.
  s.row = first + count;
  s.rowText = std::to_string(s.row);
}

}  // namespace workbook
