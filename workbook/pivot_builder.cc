/*
 * Turns the rows of a source range into a pivot table: cache definition, cache records, table
 * definition and the cells that show the result. The constructor resolves the field names, feed
 * adds up each row in cells_ under the item indexes of its row and column fields, and finish pads
 * the missing rows and sorts the items. tableXml and render read that order, so finish has to run
 * before them. Two numberings run through the code: an item's index, given at its first appearance
 * and used by the records, and its position in the sorted list, used for display.
 */
#include "workbook/pivot_builder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include "workbook/error.h"
#include "workbook/xml_text.h"

namespace workbook {
namespace {

// The fraction of the day becomes whole seconds: 0.75 gives 64800, written 18:00:00. A fraction so
// near to 1 that it rounds to 86400 is held at 23:59:59, as the day has been taken already and
// hour 24 must not appear.
std::string isoDate(double serialDay) {
  Date d = dateFromSerial(serialDay);
  double frac = serialDay - std::floor(serialDay);
  auto secs = static_cast<int>(std::lround(frac * 86400));
  if (secs >= 86400) secs = 86399;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", d.year, d.month, d.day, secs / 3600,
                secs / 60 % 60, secs % 60);
  return buf;
}

// Changes A to Z alone. The bytes of UTF-8 letters stay as they are, so É and é remain different
// here.
std::string lowerAscii(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c | 0x20);
  }
  return s;
}

void numberAttr(std::string& out, const char* name, double v) {
  out += ' ';
  out += name;
  out += "=\"";
  xml::appendNumber(out, v);
  out += '"';
}

}  // namespace

PivotBuilder::PivotBuilder(const PivotLayout& layout, const Range& source, std::vector<std::string> headings,
                           const SharedStrings& strings)
    : layout_(layout), source_(source), strings_(&strings) {
  fields_.resize(headings.size());
  for (std::size_t i = 0; i < headings.size(); ++i) fields_[i].name = std::move(headings[i]);
  // Compares without regard to ASCII case and returns the first match, so of two equal headings
  // the left one is used.
  auto findField = [&](const std::string& name) {
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      if (lowerAscii(fields_[i].name) == lowerAscii(name)) return i;
    }
    throw Error("La tabla dinámica " + layout_.name + " usa el campo \"" + name +
                "\", que no está en los encabezados de " + layout_.sourceRange);
  };
  for (const std::string& f : layout_.rowFields) rowFields_.push_back(findField(f));
  for (const std::string& f : layout_.columnFields) colFields_.push_back(findField(f));
  for (std::size_t f : rowFields_) fields_[f].axis = true;
  for (std::size_t f : rowFields_) fields_[f].shown = true;
  for (std::size_t f : colFields_) fields_[f].shown = true;
  for (std::size_t f : colFields_) {
    if (fields_[f].axis) throw Error("El campo \"" + fields_[f].name + "\" no puede ir en filas y columnas a la vez");
    fields_[f].axis = true;
  }
  for (const PivotDataField& d : layout_.dataFields) {
    std::size_t f = findField(d.field);
    fields_[f].shown = true;
    dataFields_.push_back(f);
    aggregates_.push_back(d.aggregate);
    captions_.push_back(!d.caption.empty() ? d.caption
                        : (d.aggregate == Aggregate::Sum ? "Suma de " : "Cuenta de ") + fields_[f].name);
  }
  std::FILE* f = std::tmpfile();
  if (!f) throw Error("No se pudo crear un archivo temporal para la tabla dinámica " + layout_.name);
  // The file has no name and disappears when closed; the shared pointer closes it once the last
  // copy of the builder is gone.
  file_ = std::shared_ptr<std::FILE>(f, &std::fclose);
  key_.resize(rowFields_.size() + colFields_.size());
  byField_.resize(fields_.size());
}

PivotBuilder::PivotBuilder(const PivotBuilder& o) = default;

PivotBuilder::~PivotBuilder() = default;

// Returns the index of a value among the field's distinct items, adding it when new. The lookup
// key is the kind byte followed by the text or the raw bytes of the number, so the number 1, a
// true and a date with serial 1 are three items, and all blanks share one. Indexes are not
// reassigned, because records already written refer to them.
std::uint32_t PivotBuilder::item(Field& f, Kind kind, double number, const std::string* text) {
  std::string key(1, static_cast<char>(kind));
  if (kind == kText) key += *text;
  else if (kind != kBlank) key.append(reinterpret_cast<const char*>(&number), sizeof number);
  auto it = f.index.find(key);
  if (it != f.index.end()) return it->second;
  auto idx = static_cast<std::uint32_t>(f.items.size());
  f.items.push_back(Item{kind, number, text ? *text : std::string()});
  f.index.emplace(std::move(key), idx);
  return idx;
}

// Takes one value of one field: notes its kind and bounds for definitionXml and, when records are
// kept, writes it to records_. An axis field is written as the index of its item, which also goes
// into key_; any other field is written in place.
void PivotBuilder::value(std::size_t i, Kind kind, double number, const std::string* text) {
  Field& f = fields_[i];
  f.fed = true;
  switch (kind) {
    case kText: f.hasText = true; break;
    case kBool: f.hasBool = true; break;
    case kBlank: f.hasBlank = true; break;
    case kNumber:
      if (!f.hasNumber || number < f.minNumber) f.minNumber = number;
      if (!f.hasNumber || number > f.maxNumber) f.maxNumber = number;
      f.hasNumber = true;
      if (number != std::floor(number)) f.integers = false;
      break;
    case kDate:
      if (!f.hasDate || number < f.minDate) f.minDate = number;
      if (!f.hasDate || number > f.maxDate) f.maxDate = number;
      f.hasDate = true;
      break;
  }
  if (f.axis) {
    std::uint32_t idx = item(f, kind, number, text);
    if (layout_.keepRecords) {
      records_ += "<x v=\"";
      xml::appendUInt(records_, idx);
      records_ += "\"/>";
    }
    for (std::size_t k = 0; k < rowFields_.size(); ++k) {
      if (rowFields_[k] == i) key_[k] = idx;
    }
    if (!colFields_.empty() && colFields_[0] == i) key_[rowFields_.size()] = idx;
    return;
  }
  if (!layout_.keepRecords) return;
  switch (kind) {
    case kBlank: records_ += "<m/>"; break;
    case kText:
      records_ += "<s v=\"";
      xml::appendEscaped(records_, *text, true);
      records_ += "\"/>";
      break;
    case kBool: records_ += number != 0 ? "<b v=\"1\"/>" : "<b v=\"0\"/>"; break;
    case kNumber:
      records_ += "<n v=\"";
      xml::appendNumber(records_, number);
      records_ += "\"/>";
      break;
    case kDate: records_ += "<d v=\"" + isoDate(number) + "\"/>"; break;
  }
}

// The range test must come first: the columns are unsigned, and one left of the source would wrap
// round in the subtraction. With records every source column is needed, without them only those
// the table uses.
bool PivotBuilder::reads(std::uint32_t column) const {
  if (column < source_.column1 || column > source_.column2) return false;
  return layout_.keepRecords || fields_[column - source_.column1].shown;
}

void PivotBuilder::feed(std::uint32_t row, std::span<const FeedCell> cells) {
  if (row <= source_.row1 || row > source_.row2) return;
  std::fill(byField_.begin(), byField_.end(), nullptr);
  for (const FeedCell& c : cells) {
    // Columns become field numbers: with a source starting at column 3, a cell in column 5 belongs
    // to field 2. The pointers refer to the caller's cells and serve during this call only, hence
    // the clearing at each row.
    if (c.column >= source_.column1 && c.column <= source_.column2) byField_[c.column - source_.column1] = &c;
  }
  if (layout_.keepRecords) records_ += "<r>";
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    // Without records, a field that the table neither lays out nor counts is left to
    // the refresh on opening.
    if (!layout_.keepRecords && !fields_[i].shown) continue;
    const FeedCell* c = byField_[i];
    if (!c) {
      // A field with no cell in this row counts as blank. Skipping it would leave key_ with the
      // item of the row before, and the record one value short.
      value(i, kBlank, 0, nullptr);
      continue;
    }
    switch (c->type) {
      case CellType::Number: value(i, kNumber, c->number, nullptr); break;
      case CellType::Date: case CellType::DateTime: value(i, kDate, c->number, nullptr); break;
      case CellType::Bool: value(i, kBool, c->number, nullptr); break;
      case CellType::Text: value(i, kText, 0, c->text ? c->text : &strings_->text(c->string)); break;
      default: value(i, kBlank, 0, nullptr); break;
    }
  }
  if (layout_.keepRecords) records_ += "</r>";
  // By now each axis field has put its item into key_. The group is created even if no data field
  // has a value, so its label appears in the table.
  std::vector<Acc>& acc = cells_[key_];
  acc.resize(dataFields_.size());
  for (std::size_t d = 0; d < dataFields_.size(); ++d) {
    const FeedCell* c = byField_[dataFields_[d]];
    if (!c || c->type == CellType::Empty || c->type == CellType::Formula || c->type == CellType::Error) continue;
    // The count takes text and booleans too, the sum only numbers and dates. A group fed 10, a
    // text and a missing cell ends with count 2, numbers 1 and sum 10.
    ++acc[d].count;
    if (c->type == CellType::Number || c->type == CellType::Date || c->type == CellType::DateTime) {
      acc[d].sum += c->number;
      ++acc[d].numbers;
    }
  }
  ++fed_;
  // A copy shares the temporary file with its original, so it keeps its own new records in memory.
  if (!copy_ && records_.size() > (1u << 20)) flushRecords();
}

void PivotBuilder::flushRecords() {
  if (records_.empty()) return;
  if (std::fwrite(records_.data(), 1, records_.size(), file_.get()) != records_.size()) {
    throw Error("No se pudo escribir el archivo temporal de la tabla dinámica " + layout_.name + " (¿disco lleno?)");
  }
  records_.clear();
}

// Flushing first leaves records_ empty in the copy, whose earlier rows are then all in the shared
// file. recordsPart takes that file whole, so the copy's records have to be written out before the
// original flushes more.
PivotBuilder PivotBuilder::snapshot() {
  flushRecords();
  PivotBuilder copy(*this);
  copy.copy_ = true;
  return copy;
}

// Rows of the range that were not fed count as blank. A range from row 1 to row 10 has 9 data
// rows; with 6 fed, padding_ is 3, and a single blank record is built to be repeated that many
// times. No row may be fed afterwards, as an item added then would have no place in position.
void PivotBuilder::finish() {
  std::uint64_t total = source_.row2 - source_.row1;
  padding_ = total > fed_ ? total - fed_ : 0;
  if (padding_) {
    blankRecord_ = "<r>";
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      Field& f = fields_[i];
      f.hasBlank = true;
      if (f.axis) {
        std::uint32_t idx = item(f, kBlank, 0, nullptr);
        blankRecord_ += "<x v=\"" + std::to_string(idx) + "\"/>";
        for (std::size_t k = 0; k < rowFields_.size(); ++k) {
          if (rowFields_[k] == i) key_[k] = idx;
        }
        if (!colFields_.empty() && colFields_[0] == i) key_[rowFields_.size()] = idx;
      } else {
        blankRecord_ += "<m/>";
      }
    }
    blankRecord_ += "</r>";
    // Adds the group of the blank rows; if fed rows have made it already, its sums stay.
    cells_[key_].resize(dataFields_.size());
  }
  auto rank = [](const Item& it) {
    switch (it.kind) {
      case kNumber: case kDate: return 0;
      case kText: return 1;
      case kBool: return 2;
      case kBlank: return 3;
    }
    return 3;
  };
  for (Field& f : fields_) {
    if (!f.axis) continue;
    f.order.resize(f.items.size());
    for (std::uint32_t i = 0; i < f.order.size(); ++i) f.order[i] = i;
    // Texts that differ only in ASCII case compare equal, and the stable sort keeps them by first
    // appearance. The items do not move; only order is sorted, so the indexes in the records still
    // hold.
    std::stable_sort(f.order.begin(), f.order.end(), [&](std::uint32_t a, std::uint32_t b) {
      const Item& x = f.items[a];
      const Item& y = f.items[b];
      if (rank(x) != rank(y)) return rank(x) < rank(y);
      if (x.kind == kText) return lowerAscii(x.text) < lowerAscii(y.text);
      return x.number < y.number;
    });
    // position is order turned round. Items 30, 10, 20 with indexes 0, 1, 2 give order 1, 2, 0 and
    // position 2, 0, 1: item 30 is shown last.
    f.position.resize(f.items.size());
    for (std::uint32_t p = 0; p < f.order.size(); ++p) f.position[f.order[p]] = p;
  }
}

std::string PivotBuilder::definitionXml(const std::string& sheet, const std::string& relId) const {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<pivotCacheDefinition xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" r:id=\"" +
      relId + "\" refreshOnLoad=\"1\" refreshedBy=\"VAK\" createdVersion=\"3\" refreshedVersion=\"3\" "
              "minRefreshableVersion=\"3\" recordCount=\"" +
      std::to_string(recordCount()) + "\"><cacheSource type=\"worksheet\"><worksheetSource ref=\"" +
      rangeName(source_) + "\" sheet=\"" + xml::escaped(sheet, true) + "\"/></cacheSource><cacheFields count=\"" +
      std::to_string(fields_.size()) + "\">";
  for (const Field& f : fields_) {
    if (!f.fed) {
      out += "<cacheField name=\"" + xml::escaped(f.name, true) + "\" numFmtId=\"0\"><sharedItems/></cacheField>";
      continue;
    }
    out += "<cacheField name=\"" + xml::escaped(f.name, true) + "\" numFmtId=\"" + (f.hasDate ? "14" : "0") +
           "\"><sharedItems";
    // Blanks are not counted as a kind. The attributes state only what departs from the format's
    // defaults: a field with 3 and 8 and no blanks gets containsSemiMixedTypes 0, containsString
    // 0, containsNumber and containsInteger 1, minValue 3 and maxValue 8.
    int kinds = f.hasText + f.hasNumber + f.hasBool + f.hasDate;
    if (!f.hasText && !f.hasBlank && kinds > 0) out += " containsSemiMixedTypes=\"0\"";
    if (f.hasDate && !f.hasText && !f.hasNumber && !f.hasBool) out += " containsNonDate=\"0\"";
    if (f.hasDate) out += " containsDate=\"1\"";
    if (!f.hasText) out += " containsString=\"0\"";
    if (kinds > 1) out += " containsMixedTypes=\"1\"";
    if (f.hasBlank) out += " containsBlank=\"1\"";
    if (f.hasNumber) {
      out += " containsNumber=\"1\"";
      if (f.integers) out += " containsInteger=\"1\"";
      numberAttr(out, "minValue", f.minNumber);
      numberAttr(out, "maxValue", f.maxNumber);
    }
    if (f.hasDate) out += " minDate=\"" + isoDate(f.minDate) + "\" maxDate=\"" + isoDate(f.maxDate) + "\"";
    if (!f.axis) {
      out += "/></cacheField>";
      continue;
    }
    out += " count=\"" + std::to_string(f.items.size()) + "\">";
    // Listed by first appearance, not sorted: the place in this list is the number that the
    // records and the pivot items point to.
    for (const Item& it : f.items) {
      switch (it.kind) {
        case kBlank: out += "<m/>"; break;
        case kText: out += "<s v=\"" + xml::escaped(it.text, true) + "\"/>"; break;
        case kBool: out += it.number != 0 ? "<b v=\"1\"/>" : "<b v=\"0\"/>"; break;
        case kNumber:
          out += "<n v=\"";
          xml::appendNumber(out, it.number);
          out += "\"/>";
          break;
        case kDate: out += "<d v=\"" + isoDate(it.number) + "\"/>"; break;
      }
    }
    out += "</sharedItems></cacheField>";
  }
  out += "</cacheFields></pivotCacheDefinition>";
  return out;
}

// Joins the rows in the order they were fed: older ones from the file, newer ones still in memory,
// then the blank record padding_ times. The file goes in as a bare pointer, so this builder or a
// copy of it must live until the archive is closed.
std::vector<Piece> PivotBuilder::recordsPart() const {
  std::vector<Piece> pieces(5);
  pieces[0].text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<pivotCacheRecords xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" count=\"" +
      std::to_string(recordCount()) + "\">";
  if (!layout_.keepRecords) {
    pieces.resize(2);
    pieces[1].text = "</pivotCacheRecords>";
    return pieces;
  }
  pieces[1].file = file_.get();
  pieces[2].text = records_;
  pieces[3].text = blankRecord_;
  pieces[3].times = padding_;
  pieces[4].text = "</pivotCacheRecords>";
  return pieces;
}

std::string PivotBuilder::tableXml(unsigned cacheId) const {
  const std::size_t R = rowFields_.size(), C = colFields_.size(), D = dataFields_.size();
  // Row keys and column items in display order.
  std::set<std::vector<std::uint32_t>> rowKeys;
  std::set<std::uint32_t> colItems;
  for (auto& [key, acc] : cells_) {
    std::vector<std::uint32_t> rk(R);
    for (std::size_t k = 0; k < R; ++k) rk[k] = fields_[rowFields_[k]].position[key[k]];
    rowKeys.insert(rk);
    if (C) colItems.insert(fields_[colFields_[0]].position[key[R]]);
  }
  CellRef at = parseCell(layout_.targetCell);
  // Without a column field there is a heading line, one line per row key and the total, or just
  // heading and total when there are no row fields. A column field adds a second heading line.
  // With one row field, 4 row keys and 3 column items the table is 7 high and 5 wide, so from A3
  // it covers A3:E9.
  std::size_t height = C == 0 ? (R == 0 ? 2 : rowKeys.size() + 2) : rowKeys.size() + 3;
  std::size_t width = C == 0 ? R + D : R + colItems.size() + 1;
  Range ref{at.row, at.column, static_cast<std::uint32_t>(at.row + height - 1),
            static_cast<std::uint32_t>(at.column + width - 1)};
  checkCell(ref.row2, ref.column2);

  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<pivotTableDefinition xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" name=\"" +
      xml::escaped(layout_.name, true) + "\" cacheId=\"" + std::to_string(cacheId) +
      "\" applyNumberFormats=\"0\" applyBorderFormats=\"0\" applyFontFormats=\"0\" applyPatternFormats=\"0\" "
      "applyAlignmentFormats=\"0\" applyWidthHeightFormats=\"1\" dataCaption=\"Valores\" updatedVersion=\"3\" "
      "minRefreshableVersion=\"3\" useAutoFormatting=\"1\" itemPrintTitles=\"1\" createdVersion=\"3\" indent=\"0\" "
      "compact=\"0\" compactData=\"0\" outline=\"1\" outlineData=\"1\" multipleFieldFilters=\"0\">";
  out += "<location ref=\"" + rangeName(ref) + "\" firstHeaderRow=\"1\" firstDataRow=\"" +
         std::to_string(C ? 2 : 1) + "\" firstDataCol=\"" + std::to_string(R) + "\"/>";
  out += "<pivotFields count=\"" + std::to_string(fields_.size()) + "\">";
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    const Field& f = fields_[i];
    out += "<pivotField";
    if (f.axis) out += std::find(rowFields_.begin(), rowFields_.end(), i) != rowFields_.end() ? " axis=\"axisRow\"" : " axis=\"axisCol\"";
    if (std::find(dataFields_.begin(), dataFields_.end(), i) != dataFields_.end()) out += " dataField=\"1\"";
    out += " compact=\"0\" outline=\"0\" showAll=\"0\"";
    if (!f.axis) {
      out += "/>";
      continue;
    }
    out += " defaultSubtotal=\"0\"><items count=\"" + std::to_string(f.order.size()) + "\">";
    // Written in sorted order with x as the item's index; the row and column items further down
    // refer to places in this list.
    for (std::uint32_t idx : f.order) out += "<item x=\"" + std::to_string(idx) + "\"/>";
    out += "</items></pivotField>";
  }
  out += "</pivotFields>";
  if (R) {
    out += "<rowFields count=\"" + std::to_string(R) + "\">";
    for (std::size_t f : rowFields_) out += "<field x=\"" + std::to_string(f) + "\"/>";
    out += "</rowFields><rowItems count=\"" + std::to_string(rowKeys.size() + 1) + "\">";
    const std::vector<std::uint32_t>* prev = nullptr;
    for (const auto& k : rowKeys) {
      // Counts the leading labels shared with the line above. The last label is always written,
      // hence same + 1. After the key 0,1 the key 0,2 is written with r set to 1 and just the
      // value 2. A value of 0 is the default and is left out.
      std::size_t same = 0;
      if (prev) {
        while (same + 1 < R && (*prev)[same] == k[same]) ++same;
      }
      out += same ? "<i r=\"" + std::to_string(same) + "\">" : std::string("<i>");
      for (std::size_t j = same; j < R; ++j) out += k[j] ? "<x v=\"" + std::to_string(k[j]) + "\"/>" : std::string("<x/>");
      out += "</i>";
      prev = &k;
    }
    out += "<i t=\"grand\"><x/></i></rowItems>";
  } else {
    out += "<rowItems count=\"1\"><i/></rowItems>";
  }
  if (C) {
    out += "<colFields count=\"1\"><field x=\"" + std::to_string(colFields_[0]) + "\"/></colFields>";
    out += "<colItems count=\"" + std::to_string(colItems.size() + 1) + "\">";
    for (std::uint32_t p : colItems) out += p ? "<i><x v=\"" + std::to_string(p) + "\"/></i>" : std::string("<i><x/></i>");
    out += "<i t=\"grand\"><x/></i></colItems>";
  } else if (D > 1) {
    out += "<colFields count=\"1\"><field x=\"-2\"/></colFields><colItems count=\"" + std::to_string(D) + "\">";
    for (std::size_t d = 0; d < D; ++d) {
      out += d ? "<i i=\"" + std::to_string(d) + "\"><x v=\"" + std::to_string(d) + "\"/></i>" : std::string("<i><x/></i>");
    }
    out += "</colItems>";
  } else {
    out += "<colItems count=\"1\"><i/></colItems>";
  }
  out += "<dataFields count=\"" + std::to_string(D) + "\">";
  for (std::size_t d = 0; d < D; ++d) {
    out += "<dataField name=\"" + xml::escaped(captions_[d], true) + "\" fld=\"" + std::to_string(dataFields_[d]) +
           "\"" + (aggregates_[d] == Aggregate::Count ? " subtotal=\"count\"" : "") + " baseField=\"0\" baseItem=\"0\"/>";
  }
  out += "</dataFields><pivotTableStyleInfo name=\"PivotStyleLight16\" showRowHeaders=\"1\" showColHeaders=\"1\" "
         "showRowStripes=\"0\" showColStripes=\"0\" showLastColumn=\"1\"/></pivotTableDefinition>";
  return out;
}

// Writes into the sheet the same table that tableXml describes; the two must agree on lines,
// columns and order, or the cells would not fit the location given there. The groups of cells_ are
// first added up again by position, so that the maps run in display order.
void PivotBuilder::render(Sheet::Impl& sheet, Context& ctx) const {
  const std::size_t R = rowFields_.size(), C = colFields_.size(), D = dataFields_.size();
  // Accumulators by display positions.
  std::map<std::vector<std::uint32_t>, std::vector<Acc>> byRow;                 // row key -> data fields
  std::map<std::pair<std::vector<std::uint32_t>, std::uint32_t>, Acc> byCell;  // (row key, column item)
  std::map<std::uint32_t, Acc> byColumn;
  std::vector<Acc> grand(D);
  std::set<std::uint32_t> colItems;
  for (auto& [key, acc] : cells_) {
    std::vector<std::uint32_t> rk(R);
    for (std::size_t k = 0; k < R; ++k) rk[k] = fields_[rowFields_[k]].position[key[k]];
    std::vector<Acc>& row = byRow[rk];
    row.resize(D);
    for (std::size_t d = 0; d < D; ++d) {
      for (Acc* a : {&row[d], &grand[d]}) {
        a->sum += acc[d].sum;
        a->count += acc[d].count;
        a->numbers += acc[d].numbers;
      }
    }
    if (C) {
      std::uint32_t cp = fields_[colFields_[0]].position[key[R]];
      colItems.insert(cp);
      for (Acc* a : {&byCell[{rk, cp}], &byColumn[cp]}) {
        a->sum += acc[0].sum;
        a->count += acc[0].count;
        a->numbers += acc[0].numbers;
      }
    }
  }
  CellRef at = parseCell(layout_.targetCell);
  auto put = [&](std::uint32_t r, std::uint32_t c, Kind kind, double number, const std::string& text) {
    Cell& cell = sheet.cellAt(r, c);
    switch (kind) {
      case kText: cell.type = CellType::Text; cell.index = ctx.strings.add(text); break;
      case kBlank: cell.type = CellType::Text; cell.index = ctx.strings.add("(en blanco)"); break;
      case kNumber: cell.type = CellType::Number; cell.number = number; break;
      case kBool: cell.type = CellType::Bool; cell.number = number; break;
      case kDate: cell.type = CellType::Date; cell.number = number; cell.style = ctx.dateStyle(cell.style); break;
    }
  };
  auto text = [&](std::uint32_t r, std::uint32_t c, const std::string& t) { put(r, c, kText, 0, t); };
  auto amount = [&](std::uint32_t r, std::uint32_t c, const Acc& a, Aggregate g) {
    Cell& cell = sheet.cellAt(r, c);
    // A combination with no values is left empty instead of showing 0.
    if (a.count == 0) {
      cell.type = CellType::Empty;
      return;
    }
    cell.type = CellType::Number;
    cell.number = g == Aggregate::Count ? static_cast<double>(a.count) : a.sum;
  };
  auto label = [&](std::uint32_t r, std::uint32_t c, std::size_t field, std::uint32_t position) {
    const Field& f = fields_[field];
    const Item& it = f.items[f.order[position]];
    put(r, c, it.kind, it.number, it.text);
  };
  std::uint32_t r0 = at.row, c0 = at.column;
  auto rowLabels = [&](std::uint32_t r, const std::vector<std::uint32_t>& k, const std::vector<std::uint32_t>* prev) {
    for (std::size_t j = 0; j < R; ++j) {
      // A label is drawn only when it or one to its left changes. After the key 0,2 the key 1,2
      // draws both labels, while 0,3 draws only the second. The first line has nothing above it
      // and draws all.
      bool same = prev;
      for (std::size_t q = 0; same && q <= j; ++q) same = (*prev)[q] == k[q];
      if (!same) label(r, c0 + static_cast<std::uint32_t>(j), rowFields_[j], k[j]);
    }
  };
  if (C == 0) {
    for (std::size_t j = 0; j < R; ++j) text(r0, c0 + static_cast<std::uint32_t>(j), fields_[rowFields_[j]].name);
    for (std::size_t d = 0; d < D; ++d) text(r0, c0 + static_cast<std::uint32_t>(R + d), captions_[d]);
    std::uint32_t r = r0 + 1;
    if (R) {
      const std::vector<std::uint32_t>* prev = nullptr;
      for (auto& [k, acc] : byRow) {
        rowLabels(r, k, prev);
        for (std::size_t d = 0; d < D; ++d) amount(r, c0 + static_cast<std::uint32_t>(R + d), acc[d], aggregates_[d]);
        prev = &k;
        ++r;
      }
      text(r, c0, "Total general");
    }
    // Without row fields r is still the line below the headings, so the totals land there with no
    // label.
    for (std::size_t d = 0; d < D; ++d) amount(r, c0 + static_cast<std::uint32_t>(R + d), grand[d], aggregates_[d]);
    return;
  }
  text(r0, c0, captions_[0]);
  text(r0, c0 + static_cast<std::uint32_t>(R), fields_[colFields_[0]].name);
  for (std::size_t j = 0; j < R; ++j) text(r0 + 1, c0 + static_cast<std::uint32_t>(j), fields_[rowFields_[j]].name);
  std::uint32_t c = c0 + static_cast<std::uint32_t>(R);
  for (std::uint32_t p : colItems) label(r0 + 1, c++, colFields_[0], p);
  text(r0 + 1, c, "Total general");
  std::uint32_t r = r0 + 2;
  const std::vector<std::uint32_t>* prev = nullptr;
  for (auto& [k, acc] : byRow) {
    rowLabels(r, k, prev);
    std::uint32_t cc = c0 + static_cast<std::uint32_t>(R);
    for (std::uint32_t p : colItems) {
      // Not every row key need occur with every column item; a missing pair gives an empty Acc and
      // so an empty cell.
      auto it = byCell.find({k, p});
      amount(r, cc++, it == byCell.end() ? Acc{} : it->second, aggregates_[0]);
    }
    amount(r, cc, acc[0], aggregates_[0]);
    prev = &k;
    ++r;
  }
  text(r, c0, "Total general");
  std::uint32_t cc = c0 + static_cast<std::uint32_t>(R);
  for (std::uint32_t p : colItems) amount(r, cc++, byColumn[p], aggregates_[0]);
  amount(r, cc, grand[0], aggregates_[0]);
}

}  // namespace workbook
