/*
 * Opens an Excel package or starts an empty book, lets callers add and find sheets, styles and
 * pivot tables, and writes the package out. Opening moves the parts it understands out of a map of
 * raw parts; whatever stays in that map is copied through on saving. Saving renders the pivot
 * tables first, then settles sheet positions and relationships on copies of the package documents,
 * serializes the sheets, and finally compresses and zips everything. Sheets share one context with
 * the styles and the text table. A pivot table over a sheet written row by row must be added
 * before its data rows.
 */
#include "workbook/workbook.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <set>

#include <pugixml.hpp>

#include "workbook/atomic_file.h"
#include "workbook/error.h"
#include "workbook/package.h"
#include "workbook/pivot_builder.h"
#include "workbook/sheet_impl.h"
#include "workbook/xml_dom.h"
#include "workbook/xml_text.h"

namespace workbook {
namespace {

// Below this many bytes of parts a workbook is deflated on one thread.
constexpr std::size_t kParallelPartBytes = 256 << 10;

constexpr const char* kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr const char* kPkgRelNs = "http://schemas.openxmlformats.org/package/2006/relationships";
// Ends in a slash because addRelationship appends the bare type, such as "styles"; the namespace
// in kRelNs has none.
constexpr const char* kRelBase = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

constexpr const char* kCtWorkbook = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";
constexpr const char* kCtTemplate = "application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml";
constexpr const char* kCtWorksheet = "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";
constexpr const char* kCtStrings = "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml";
constexpr const char* kCtStyles = "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml";
constexpr const char* kCtPivotTable = "application/vnd.openxmlformats-officedocument.spreadsheetml.pivotTable+xml";
constexpr const char* kCtPivotCache =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.pivotCacheDefinition+xml";
constexpr const char* kCtPivotRecords =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.pivotCacheRecords+xml";


// The schema fixes the order of the children of the workbook element. xml::ensureChild gets this
// list, so that an element a template lacks can be put in its place.
constexpr std::string_view kWorkbookOrder[] = {
    "fileVersion", "fileSharing", "workbookPr", "workbookProtection", "bookViews", "sheets",
    "functionGroups", "externalReferences", "definedNames", "calcPr", "oleSize", "customWorkbookViews",
    "pivotCaches", "smartTagPr", "smartTagTypes", "webPublishing", "fileRecoveryPr", "webPublishObjects",
    "extLst"};

// Keeps the final slash, so a name can be appended directly: "xl/workbook.xml" gives "xl/", and a
// part at the root gives an empty string.
std::string dirOf(const std::string& part) {
  auto slash = part.rfind('/');
  return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

// Package path of a relationship target seen from `base` (a part's folder).
std::string resolve(const std::string& base, const std::string& target) {
  // A target with a leading slash counts from the package root and ignores the base. The result
  // has no leading slash, like the keys of the parts map.
  std::string joined = !target.empty() && target[0] == '/' ? target.substr(1) : base + target;
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= joined.size()) {
    auto slash = joined.find('/', start);
    if (slash == std::string::npos) slash = joined.size();
    std::string seg = joined.substr(start, slash - start);
    if (seg == "..") {
      // With base "xl/worksheets/", the target "../media/a.png" drops "worksheets" and gives
      // "xl/media/a.png". A ".." at the root has nothing to drop and is ignored.
      if (!parts.empty()) parts.pop_back();
    } else if (!seg.empty() && seg != ".") {
      parts.push_back(seg);
    }
    start = slash + 1;
  }
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : "/") + p;
  return out;
}

// "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels", the place where the package format keeps a
// part's relationships.
std::string relsPathOf(const std::string& part) {
  return dirOf(part) + "_rels/" + part.substr(dirOf(part).size()) + ".rels";
}

// Target of `to` as written in a relationship of the part `from`.
std::string relativeTarget(const std::string& from, const std::string& to) {
  std::string base = dirOf(from);
  if (to.rfind(base, 0) == 0) return to.substr(base.size());
  std::string up;
  std::string b = base;
  // Climbs one folder at a time until `to` lies below it. From "xl/worksheets/sheet1.xml" to
  // "xl/pivotTables/pivotTable1.xml" takes one step and gives "../pivotTables/pivotTable1.xml".
  // The root's empty string is a prefix of any path, so the climb ends.
  while (!b.empty() && to.rfind(b, 0) != 0) {
    b = dirOf(b.substr(0, b.size() - 1));
    up += "../";
  }
  return up + to.substr(b.size());
}

std::string emptyRels() {
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships xmlns=\"") +
         kPkgRelNs + "\"/>";
}

std::string addRelationship(pugi::xml_document& rels, const std::string& type, const std::string& target) {
  pugi::xml_node root = rels.document_element();
  // Ids must be unique within one relationships part. The lowest free number is taken, so rId1 and
  // rId3 lead to rId2. The id is returned because the referring XML has to carry it.
  std::set<std::string> ids;
  for (pugi::xml_node r : root.children("Relationship")) ids.insert(r.attribute("Id").value());
  std::string id;
  for (int n = 1;; ++n) {
    id = "rId" + std::to_string(n);
    if (!ids.count(id)) break;
  }
  pugi::xml_node r = root.append_child("Relationship");
  r.append_attribute("Id") = id.c_str();
  r.append_attribute("Type") = (kRelBase + type).c_str();
  r.append_attribute("Target") = target.c_str();
  return id;
}

void addOverride(pugi::xml_document& types, const std::string& part, const char* contentType) {
  pugi::xml_node root = types.document_element();
  std::string name = "/" + part;
  for (pugi::xml_node o : root.children("Override")) {
    // Part names are compared without regard to case, and an entry already there is changed in
    // place, since a part may have only one override. This also lets saving switch the main part
    // between workbook and template type.
    if (xml::foldCase(o.attribute("PartName").value()) == xml::foldCase(name)) {
      o.attribute("ContentType").set_value(contentType);
      return;
    }
  }
  pugi::xml_node o = root.append_child("Override");
  o.append_attribute("PartName") = name.c_str();
  o.append_attribute("ContentType") = contentType;
}

void loadXml(pugi::xml_document& doc, const std::string& text, const std::string& what, const std::string& file) {
  // parse_ws_pcdata_single keeps text made only of spaces when it is an element's sole content, as
  // in <t> </t>; the default parsing would lose it.
  if (!doc.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_ws_pcdata_single) ||
      !doc.document_element()) {
    throw Error("El archivo " + file + " está dañado: " + what + " no es XML válido");
  }
}

}  // namespace

// Throws on the first rule a name breaks and returns nothing otherwise. Uniqueness is not tested
// here, as it needs the book: ctx.checkName adds that test.
void checkSheetName(std::string_view name) {
  std::string shown(name);
  if (name.empty()) throw Error("El nombre de una hoja no puede estar vacío");
  // The limit counts UTF-16 units, not bytes: "Ñ" is two bytes but one unit, and a character
  // beyond U+FFFF is two units.
  if (xml::utf16Length(name) > 31) {
    throw Error("El nombre de hoja \"" + shown + "\" tiene más de 31 caracteres, el máximo de Excel");
  }
  for (char c : name) {
    // strchr also finds the terminating zero of its list, so a zero byte in the name is refused
    // with the rest.
    if (std::strchr(":\\/?*[]", c) || static_cast<unsigned char>(c) < 0x20) {
      throw Error("El nombre de hoja \"" + shown + "\" no puede contener los caracteres : \\ / ? * [ ]");
    }
  }
  if (name.front() == '\'' || name.back() == '\'') {
    throw Error("El nombre de hoja \"" + shown + "\" no puede empezar ni terminar con un apóstrofo");
  }
  if (xml::foldCase(name) == "history") throw Error("El nombre de hoja \"History\" está reservado por Excel");
  if (xml::validUtf8(name) != name) throw Error("El nombre de hoja \"" + xml::validUtf8(name) + "\" no es texto válido");
}

// The state behind a Workbook. Entry i of `verbatim` describes entry i of `sheets`, so both must
// be changed together. Sheets hold a pointer to `ctx`, and `active` and `templatePosition` hold
// sheet addresses, so an Impl must stay where it was made.
struct Workbook::Impl {
  Context ctx;
  std::string source;  // template file, for messages
  // Keyed by package path without a leading slash. Parts that were parsed are taken out, or they
  // would be written twice.
  std::map<std::string, std::string> parts;  // kept as they are
  pugi::xml_document contentTypes, rootRels, book, bookRels;
  std::string bookPart = "xl/workbook.xml";
  // Empty while the book has no such part; saving then picks a path next to the workbook part and
  // adds the relationship.
  std::string stylesPart, stringsPart;
  std::vector<std::unique_ptr<Sheet>> sheets;
  std::vector<bool> verbatim;  // chart and dialog sheets of a template, copied as they are
  // Position each template sheet had when opened, needed to renumber defined names that point at a
  // sheet by position. Added sheets have no entry.
  std::map<const Sheet::Impl*, int> templatePosition;
  // Owns the builders; the source sheets keep plain pointers to them in `sinks`.
  std::vector<std::unique_ptr<PivotBuilder>> pivots;
  const Sheet::Impl* active = nullptr;

  Impl() {
    // Capturing `this` works because the Impl lives on the heap and moving a Workbook moves only
    // the pointer to it.
    ctx.checkName = [this](const Sheet::Impl* self, const std::string& name) {
      checkSheetName(name);
      for (auto& s : sheets) {
        // `self` is the sheet being named, so it may take its own name in other capitals; a sheet
        // not yet in the book passes null.
        if (&s->impl() != self && xml::foldCase(s->name()) == xml::foldCase(name)) {
          throw Error("Ya existe una hoja llamada \"" + s->name() + "\" en el libro");
        }
      }
    };
  }

  // Leaves the book without sheets, which save() refuses, so at least one addSheet() must follow.
  void startEmpty() {
    ctx.styles = std::make_unique<Styles>(Styles::defaultXml());
    contentTypes.load_string(
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/xl/workbook.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/></Types>");
    rootRels.load_string(
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
        "Target=\"xl/workbook.xml\"/></Relationships>");
    book.load_string(
        "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<bookViews><workbookView/></bookViews><sheets/><calcPr calcId=\"191029\"/></workbook>");
    bookRels.load_string(emptyRels().c_str());
  }

  std::string freePart(const std::string& prefix, const std::string& suffix,
                       std::set<std::string>* reserved = nullptr) const {
    for (int n = 1;; ++n) {
      std::string p = prefix + std::to_string(n) + suffix;
      bool used = parts.count(p) > 0 || (reserved && reserved->count(p) > 0);
      // Worksheet parts of a template have left `parts` and added sheets were never there, so the
      // sheets are asked as well. With sheet1.xml and sheet2.xml in use, the answer is sheet3.xml.
      for (auto& s : sheets) used = used || s->impl().part == p;
      if (!used) {
        if (reserved) reserved->insert(p);
        return p;
      }
    }
  }

  // Unlike Workbook::findSheet, this one also finds the sheets that are copied verbatim.
  Sheet* findSheetByName(const std::string& name) const {
    for (auto& s : sheets) {
      if (xml::foldCase(s->name()) == xml::foldCase(name)) return s.get();
    }
    return nullptr;
  }

  void openTemplate(const std::filesystem::path& file);
  // Writes the package beside `file` and puts it in place: over `file`, or, with
  // `asNew`, under the first of its names that no file has. Returns where it went.
  std::filesystem::path save(const std::filesystem::path& file, bool asTemplate,
                             const std::function<std::filesystem::path(int)>* asNew = nullptr);
};

void Workbook::Impl::openTemplate(const std::filesystem::path& file) {
  source = file.string();
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) throw Error("No existe el archivo " + source);
  {
    std::ifstream in(file, std::ios::binary);
    // Zeroed so that a file shorter than eight bytes cannot match the signature by leftover
    // memory.
    char sig[8] = {};
    in.read(sig, 8);
    if (std::memcmp(sig, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) == 0) {
      throw Error("El archivo " + source +
                  " tiene el formato antiguo de Excel (.xls o .xlt), que no se puede usar como plantilla: "
                  "guárdelo como plantilla .xltx");
    }
  }
  parts = readPackage(file);
  // Moves a required part out of `parts` and hands over its text, or throws naming what is
  // missing. Taking it out keeps the raw text from being copied on saving beside the newly written
  // one.
  auto take = [&](const std::string& name, const std::string& what) {
    auto it = parts.find(name);
    if (it == parts.end()) throw Error("El archivo " + source + " está dañado: falta " + what + " (" + name + ")");
    std::string text = std::move(it->second);
    parts.erase(it);
    return text;
  };
  loadXml(contentTypes, take("[Content_Types].xml", "la lista de tipos de contenido"), "[Content_Types].xml", source);
  loadXml(rootRels, take("_rels/.rels", "las relaciones del paquete"), "_rels/.rels", source);
  // The default path is dropped, as a package may keep its workbook anywhere; only the root
  // relationships say where.
  bookPart.clear();
  for (pugi::xml_node r : rootRels.document_element().children("Relationship")) {
    std::string type = r.attribute("Type").value();
    // Only the ending is compared, 15 characters with the slash, so the namespace in front of it
    // does not matter.
    if (type.size() > 15 && type.compare(type.size() - 15, 15, "/officeDocument") == 0) {
      bookPart = resolve("", r.attribute("Target").value());
    }
  }
  if (bookPart.empty()) throw Error("El archivo " + source + " está dañado: no indica dónde está el libro");
  // The main part must be a workbook or a template without macros.
  std::string bookType;
  for (pugi::xml_node o : contentTypes.document_element().children("Override")) {
    // resolve() strips the leading slash that part names carry here, to match the form of
    // bookPart.
    if (resolve("", o.attribute("PartName").value()) == bookPart) bookType = o.attribute("ContentType").value();
  }
  if (bookType.find("macroEnabled") != std::string::npos) {
    throw Error("El archivo " + source + " contiene macros: use una plantilla .xltx sin macros");
  }
  if (bookType != kCtWorkbook && bookType != kCtTemplate) {
    throw Error("El archivo " + source + " no es un libro ni una plantilla de Excel (.xlsx o .xltx)");
  }
  loadXml(book, take(bookPart, "el libro"), bookPart, source);
  std::string bookRelsPart = relsPathOf(bookPart);
  if (parts.count(bookRelsPart)) loadXml(bookRels, take(bookRelsPart, "las relaciones del libro"), bookRelsPart, source);
  else bookRels.load_string(emptyRels().c_str());
  if (std::string_view(book.document_element().name()) != "workbook") {
    throw Error("El archivo " + source + " está dañado: el libro no tiene el formato esperado");
  }

  std::map<std::string, std::pair<std::string, std::string>> rels;  // id -> (type, part)
  std::string base = dirOf(bookPart);
  for (pugi::xml_node r = bookRels.document_element().first_child(); r;) {
    // Fetched before the body, which may remove `r` from the document.
    pugi::xml_node next = r.next_sibling();
    std::string type = r.attribute("Type").value();
    type = type.substr(type.rfind('/') + 1);
    std::string target = resolve(base, r.attribute("Target").value());
    if (type == "calcChain") {
      // Its cell list goes stale as soon as a formula changes; Excel rebuilds it.
      parts.erase(target);
      // The content type entry and the relationship go with the part, since either would otherwise
      // name a part that is no longer in the package.
      for (pugi::xml_node o : contentTypes.document_element().children("Override")) {
        if (resolve("", o.attribute("PartName").value()) == target) {
          contentTypes.document_element().remove_child(o);
          break;
        }
      }
      bookRels.document_element().remove_child(r);
    } else {
      rels[r.attribute("Id").value()] = {type, target};
      if (type == "styles") stylesPart = target;
      if (type == "sharedStrings") stringsPart = target;
    }
    r = next;
  }
  try {
    ctx.styles = std::make_unique<Styles>(stylesPart.empty() ? Styles::defaultXml() : take(stylesPart, "los estilos"));
    // A relationship may name a text part that the package lacks; the table then starts empty and
    // saving writes it under that path.
    if (!stringsPart.empty() && parts.count(stringsPart)) ctx.strings.load(take(stringsPart, "los textos"));
  } catch (const Error& e) {
    // Messages from take() and loadXml() already name the file and pass unchanged; others get the
    // file name put in front.
    if (std::string_view(e.what()).rfind("El archivo", 0) == 0) throw;
    throw Error("El archivo " + source + " está dañado: " + e.what());
  }
  pugi::xml_node sheetsNode = xml::child(book.document_element(), "sheets");
  int position = 0;
  for (pugi::xml_node s : sheetsNode.children("sheet")) {
    // The relationship id, whatever prefix the template binds to its namespace.
    std::string id;
    for (pugi::xml_attribute a : s.attributes()) {
      std::string_view n = a.name();
      if (n.size() > 3 && n.substr(n.size() - 3) == ":id") id = a.value();
    }
    auto rel = rels.find(id);
    if (rel == rels.end()) throw Error("El archivo " + source + " está dañado: falta la hoja " + s.attribute("name").value());
    auto impl = std::make_unique<Sheet::Impl>();
    impl->ctx = &ctx;
    impl->name = s.attribute("name").value();
    impl->relId = id;
    impl->sheetId = s.attribute("sheetId").as_uint();
    impl->state = s.attribute("state").value();
    impl->part = rel->second.second;
    bool isWorksheet = rel->second.first == "worksheet";
    // Other kinds, such as chart sheets, are not parsed: their part stays in `parts` and is copied
    // from there on saving.
    if (isWorksheet) {
      try {
        impl->load(take(impl->part, "la hoja " + impl->name));
      } catch (const Error& e) {
        if (std::string_view(e.what()).rfind("El archivo", 0) == 0) throw;
        throw Error("El archivo " + source + " está dañado en la hoja \"" + impl->name + "\": " + e.what());
      }
    }
    // Must come before the move below, which empties `impl`; the object keeps its address inside
    // the Sheet.
    templatePosition[impl.get()] = position++;
    sheets.push_back(std::make_unique<Sheet>(std::move(impl)));
    verbatim.push_back(!isWorksheet);
  }
  if (sheets.empty()) throw Error("El archivo " + source + " está dañado: no tiene hojas");
  // The template's active tab stays active.
  int tab = xml::child(xml::child(book.document_element(), "bookViews"), "workbookView").attribute("activeTab").as_int();
  // Clamped because the file may hold any number: with three sheets, 9 selects the last and -1 the
  // first.
  active = &sheets[static_cast<std::size_t>(std::clamp(tab, 0, static_cast<int>(sheets.size()) - 1))]->impl();
}

// Pivot cells are rendered before the sheets are serialized, and the content types and workbook
// relationships become text only after the last entry was added to them. Moving a step across
// these points would leave cells or entries out of the package.
std::filesystem::path Workbook::Impl::save(const std::filesystem::path& file, bool asTemplate,
                                           const std::function<std::filesystem::path(int)>* asNew) {
  const std::string shown = file.string();
  if (sheets.empty()) throw Error("No se puede guardar el libro " + shown + ": no tiene hojas");

  // Pivot caches from the rows in memory; their cells go to the target sheets.
  std::vector<PivotBuilder> snapshots;
  snapshots.reserve(pivots.size());
  std::vector<FeedCell> feed;
  for (auto& p : pivots) {
    // Looked up by the names given when the table was added, so a sheet renamed since then is not
    // found and the save stops.
    Sheet* src = findSheetByName(p->layout().sourceSheet);
    Sheet* target = findSheetByName(p->layout().targetSheet);
    if (!src || !target) throw Error("Las hojas de la tabla dinámica " + p->layout().name + " ya no existen");
    // The rows in memory go to a separate builder, so that they do not pile up in `p` when the
    // book is saved again.
    PivotBuilder snap = p->snapshot();
    const Range& range = p->source();
    auto& rows = src->impl().rows;
    // upper_bound starts after the heading row: for a range over rows 1 to 10, rows 2 to 10 are
    // fed. Rows absent from the map are not fed.
    for (auto it = rows.upper_bound(range.row1); it != rows.end() && it->first <= range.row2; ++it) {
      src->impl().feedRow(it->first, it->second, feed);
      snap.feed(it->first, feed);
    }
    snap.finish();
    snap.render(target->impl(), ctx);
    snapshots.push_back(std::move(snap));
  }

  pugi::xml_document types, wb, wbRels;
  // Saving edits copies, so each save starts from the same documents. Editing the originals would
  // add the relationships of new sheets and pivots again at every save.
  types.reset(contentTypes);
  wb.reset(book);
  wbRels.reset(bookRels);
  addOverride(types, bookPart, asTemplate ? kCtTemplate : kCtWorkbook);
  // A part; one `deflated` is a deflate stream already, `size` bytes once inflated.
  struct Entry {
    std::string name;
    std::vector<Piece> pieces;
    bool deflated = false;
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
  };
  std::vector<Entry> entries;
  auto add = [&entries](const std::string& name, std::string text) {
    std::vector<Piece> pieces(1);
    pieces[0].text = std::move(text);
    entries.push_back({name, std::move(pieces)});
  };

  std::string styles = stylesPart.empty() ? dirOf(bookPart) + "styles.xml" : stylesPart;
  if (stylesPart.empty()) addRelationship(wbRels, "styles", relativeTarget(bookPart, styles));
  addOverride(types, styles, kCtStyles);
  std::string strings = stringsPart.empty() ? dirOf(bookPart) + "sharedStrings.xml" : stringsPart;
  if (stringsPart.empty()) addRelationship(wbRels, "sharedStrings", relativeTarget(bookPart, strings));
  addOverride(types, strings, kCtStrings);

  // Sheets in their order; new ones get a relationship.
  pugi::xml_node root = wb.document_element();
  // Templates may declare the relationship prefix on each element; ours
  // live on the root.
  if (!root.attribute("xmlns:r")) root.append_attribute("xmlns:r") = kRelNs;
  pugi::xml_node sheetsNode = xml::ensureChild(root, "sheets", kWorkbookOrder);
  sheetsNode.remove_children();
  std::map<int, int> newPosition;  // template position -> position now
  int activeTab = 0;
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    Sheet::Impl& s = sheets[i]->impl();
    std::string relId = s.relId;
    // The new id is not stored in the sheet, because it belongs to this save's copy of the
    // relationships.
    if (relId.empty()) relId = addRelationship(wbRels, "worksheet", relativeTarget(bookPart, s.part));
    if (auto tp = templatePosition.find(&s); tp != templatePosition.end()) newPosition[tp->second] = static_cast<int>(i);
    if (&s == active) activeTab = static_cast<int>(i);
    pugi::xml_node n = sheetsNode.append_child("sheet");
    n.append_attribute("name") = s.name.c_str();
    n.append_attribute("sheetId") = s.sheetId;
    if (!s.state.empty()) n.append_attribute("state") = s.state.c_str();
    n.append_attribute("r:id") = relId.c_str();
    if (!verbatim[i]) addOverride(types, s.part, kCtWorksheet);
  }
  if (pugi::xml_node names = xml::child(root, "definedNames")) {
    for (pugi::xml_node dn : names.children("definedName")) {
      if (pugi::xml_attribute a = dn.attribute("localSheetId")) {
        // localSheetId is a position counted from zero. If a sheet is inserted before the first
        // template sheet, names bound to 0 must now say 1, or they would apply to the new sheet.
        auto it = newPosition.find(a.as_int());
        if (it != newPosition.end()) a.set_value(it->second);
      }
    }
  }
  // Rows printed on every page, as the sheet's own Print_Titles.
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    const Sheet::Impl& s = sheets[i]->impl();
    if (!s.printTitles) continue;
    pugi::xml_node names = xml::ensureChild(root, "definedNames", kWorkbookOrder);
    for (pugi::xml_node dn = names.first_child(); dn;) {
      pugi::xml_node next = dn.next_sibling();
      // Compares with the present position, so it must run after the renumbering above. An
      // existing entry for this sheet is removed, since a second one of the same name and scope
      // would clash.
      if (std::string_view(dn.attribute("name").value()) == "_xlnm.Print_Titles" &&
          dn.attribute("localSheetId") && dn.attribute("localSheetId").as_uint() == i)
        names.remove_child(dn);
      dn = next;
    }
    std::string quoted;
    // Apostrophes are doubled inside the quoted name: a sheet called L'Hospitalet with rows 1 to 2
    // gives 'L''Hospitalet'!$1:$2.
    for (char c : s.name) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    pugi::xml_node dn = names.append_child("definedName");
    dn.append_attribute("name") = "_xlnm.Print_Titles";
    dn.append_attribute("localSheetId") = static_cast<unsigned>(i);
    const std::string rows = "$" + std::to_string(s.printTitles->first) + ":$" + std::to_string(s.printTitles->second);
    dn.text().set(("'" + quoted + "'!" + rows).c_str());
  }
  pugi::xml_node views = xml::ensureChild(root, "bookViews", kWorkbookOrder);
  pugi::xml_node view = xml::child(views, "workbookView");
  if (!view) view = views.append_child("workbookView");
  view.remove_attribute("activeTab");
  // The first visible tab was a position among the template's sheets and may no longer fit the
  // present order.
  view.remove_attribute("firstSheet");
  // Zero is the default of the attribute, so it is left out.
  if (activeTab) view.append_attribute("activeTab") = activeTab;
  // Template formulas carry stale results: have them computed on opening.
  pugi::xml_node calc = xml::ensureChild(root, "calcPr", kWorkbookOrder);
  calc.remove_attribute("fullCalcOnLoad");
  calc.append_attribute("fullCalcOnLoad") = "1";

  // Pivot caches and tables.
  std::map<std::string, std::vector<std::string>> sheetPivots;  // sheet part -> its pivot tables
  // Part names handed out during this save are not in `parts`; this set keeps two pivot tables
  // from getting the same one.
  std::set<std::string> reserved;
  if (!snapshots.empty()) {
    pugi::xml_node caches = xml::ensureChild(root, "pivotCaches", kWorkbookOrder);
    unsigned cacheId = 0;
    // Continues after the highest id the template uses, so its own pivot caches keep theirs.
    for (pugi::xml_node c : caches.children("pivotCache")) cacheId = std::max(cacheId, c.attribute("cacheId").as_uint());
    std::string base = dirOf(bookPart);
    for (PivotBuilder& snap : snapshots) {
      ++cacheId;
      std::string def = freePart(base + "pivotCache/pivotCacheDefinition", ".xml", &reserved);
      std::string rec = freePart(base + "pivotCache/pivotCacheRecords", ".xml", &reserved);
      std::string table = freePart(base + "pivotTables/pivotTable", ".xml", &reserved);
      pugi::xml_document defRels, tableRels;
      defRels.load_string(emptyRels().c_str());
      tableRels.load_string(emptyRels().c_str());
      // The chain runs from workbook to cache definition to records, and from sheet to table to
      // the same definition. The definition's XML quotes the id returned here, so the relationship
      // is made first.
      std::string recId = addRelationship(defRels, "pivotCacheRecords", relativeTarget(def, rec));
      addRelationship(tableRels, "pivotCacheDefinition", relativeTarget(table, def));
      add(def, snap.definitionXml(findSheetByName(snap.layout().sourceSheet)->name(), recId));
      add(relsPathOf(def), xml::documentText(defRels));
      entries.push_back({rec, snap.recordsPart()});
      add(table, snap.tableXml(cacheId));
      add(relsPathOf(table), xml::documentText(tableRels));
      addOverride(types, def, kCtPivotCache);
      addOverride(types, rec, kCtPivotRecords);
      addOverride(types, table, kCtPivotTable);
      std::string wbId = addRelationship(wbRels, "pivotCacheDefinition", relativeTarget(bookPart, def));
      pugi::xml_node pc = caches.append_child("pivotCache");
      pc.append_attribute("cacheId") = cacheId;
      pc.append_attribute("r:id") = wbId.c_str();
      // Kept by sheet part because one sheet may hold several pivot tables, and its relationships
      // part is written once, below.
      sheetPivots[findSheetByName(snap.layout().targetSheet)->impl().part].push_back(table);
    }
  }

  std::set<std::string> written;
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    Sheet::Impl& s = sheets[i]->impl();
    std::string relsName = relsPathOf(s.part);
    auto pivotsHere = sheetPivots.find(s.part);
    if (pivotsHere != sheetPivots.end()) {
      pugi::xml_document sr;
      auto existing = parts.find(relsName);
      // Starts from the template's relationships for this sheet, so its drawings, links and the
      // like stay attached.
      if (existing != parts.end()) loadXml(sr, existing->second, relsName, source);
      else sr.load_string(emptyRels().c_str());
      for (const std::string& t : pivotsHere->second) addRelationship(sr, "pivotTable", relativeTarget(s.part, t));
      add(relsName, xml::documentText(sr));
      // Marks the old text in `parts` as replaced; copying it as well would put two entries of one
      // name in the package.
      written.insert(relsName);
    }
    if (verbatim[i]) continue;  // copied with the other parts
    std::string head, tail;
    WrittenRows rows;
    s.serialize(head, rows, tail, &s == active);
    // Without a row file, head and tail together are the whole part.
    if (!rows.file) {
      add(s.part, head + tail);
      continue;
    }
    // The rows are deflated already: the head and the tail join their stream.
    std::vector<Piece> pieces(3);
    // Only the tail is marked as the last chunk. Ending the stream at the head would make a reader
    // stop before the rows.
    pieces[0].text = deflateChunk(head, kDeflateLevel, false);
    pieces[1].file = rows.file;
    pieces[2].text = deflateChunk(tail, kDeflateLevel, true);
    // The checksum covers the inflated bytes, so it is joined from the three parts in stream
    // order, each with its uncompressed length; the size in the entry is their plain sum.
    const std::uint32_t crc = crc32Joined(crc32Joined(crc32Of(head), rows.crc, rows.size), crc32Of(tail), tail.size());
    entries.push_back({s.part, std::move(pieces), true, crc, head.size() + rows.size + tail.size()});
  }
  // By now the pivot cells are rendered and the sheets serialized, so both shared tables are
  // written in their final state.
  add(styles, ctx.styles->xml());
  add(strings, ctx.strings.xml());

  // Every part in its order; the parts of plain text are deflated several at once (a
  // large one in chunks) when there is enough of them to be worth the threads, else here
  // one after the other with one deflate state.
  std::vector<Entry> all;
  auto plain = [&all](const std::string& name, std::string text) {
    std::vector<Piece> pieces(1);
    pieces[0].text = std::move(text);
    all.push_back({name, std::move(pieces)});
  };
  plain("[Content_Types].xml", xml::documentText(types));
  plain("_rels/.rels", xml::documentText(rootRels));
  plain(bookPart, xml::documentText(wb));
  plain(relsPathOf(bookPart), xml::documentText(wbRels));
  for (auto& [name, data] : parts) {
    // Copied, not moved: the book keeps its parts for a later save.
    if (!written.count(name)) plain(name, data);
  }
  for (Entry& e : entries) all.push_back(std::move(e));
  // True for a part that is one piece of text in memory, written once. Pieces in a file or
  // repeated ones are left to ZipWriter.
  auto isPlain = [](const Entry& e) {
    return !e.deflated && e.pieces.size() == 1 && !e.pieces[0].file && e.pieces[0].times == 1;
  };
  std::size_t textBytes = 0;
  for (const Entry& e : all)
    if (isPlain(e)) textBytes += e.pieces[0].text.size();
  // The threshold is 256 * 1024 = 262144 bytes, summed over all plain parts, not per part.
  const bool threaded = textBytes >= kParallelPartBytes;
  // libzip stores an empty part as it is.
  auto isText = [&](const Entry& e) { return isPlain(e) && (threaded || !e.pieces[0].text.empty()); };
  // These are views into the strings held by `all`, so neither the vector nor those strings may
  // change until the compression is done.
  std::vector<std::string_view> texts;
  for (const Entry& e : all)
    if (isText(e)) texts.push_back(e.pieces[0].text);
  if (!texts.empty()) {
    std::vector<DeflatedPart> done =
        threaded ? deflateParts(texts, kDeflateLevel) : deflatePartsInTurn(texts, kDeflateLevel);
    std::size_t k = 0;
    for (Entry& e : all) {
      // An entry is marked deflated only after its own test, so this loop picks the same entries
      // in the same order as the one that filled `texts`, and `k` stays in step.
      if (!isText(e)) continue;
      e.size = e.pieces[0].text.size();
      e.crc = done[k].crc;
      e.pieces[0].text = std::move(done[k++].bytes);
      e.deflated = true;
    }
  }

  AtomicFile out(file);
  ZipWriter zip(out.fd(), kDeflateLevel);
  for (Entry& e : all) {
    if (e.deflated) zip.addDeflated(e.name, std::move(e.pieces), e.crc, e.size);
    else zip.add(e.name, std::move(e.pieces));
  }
  // The archive must be complete before commit puts the file under its name.
  zip.close(shown);
  if (!asNew) {
    out.commit();
    return file;
  }
  // Tries names until one is free. The function must give a different name for each number, or a
  // taken name would be tried forever.
  for (int n = 1;; ++n) {
    std::filesystem::path name = (*asNew)(n);
    if (out.commitAsNew(name)) return name;
  }
}

Workbook::Workbook() : impl_(std::make_unique<Impl>()) { impl_->startEmpty(); }
Workbook::Workbook(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Workbook::~Workbook() = default;
Workbook::Workbook(Workbook&&) noexcept = default;
Workbook& Workbook::operator=(Workbook&&) noexcept = default;

Workbook Workbook::open(const std::filesystem::path& file) {
  auto impl = std::make_unique<Impl>();
  impl->openTemplate(file);
  return Workbook(std::move(impl));
}

int Workbook::sheetCount() const { return static_cast<int>(impl_->sheets.size()); }

// Ignores case and skips sheets copied verbatim, whose cells were not loaded. Returns null when
// there is no match; sheet() throws instead.
Sheet* Workbook::findSheet(std::string_view name) {
  std::string key = xml::foldCase(name);
  for (std::size_t i = 0; i < impl_->sheets.size(); ++i) {
    if (!impl_->verbatim[i] && xml::foldCase(impl_->sheets[i]->name()) == key) return impl_->sheets[i].get();
  }
  return nullptr;
}

Sheet& Workbook::sheet(std::string_view name) {
  if (Sheet* s = findSheet(name)) return *s;
  throw Error("El libro no tiene la hoja \"" + std::string(name) + "\"");
}

Sheet& Workbook::sheet(int number) {
  // Numbers start at 1 and count every tab. With a chart sheet in second place, number 2 throws
  // and 3 is the next worksheet.
  if (number < 1 || number > sheetCount() || impl_->verbatim[static_cast<std::size_t>(number - 1)]) {
    throw Error("El libro no tiene la hoja número " + std::to_string(number));
  }
  return *impl_->sheets[static_cast<std::size_t>(number - 1)];
}

Sheet& Workbook::addSheet(const std::string& name, int position) {
  // Checked before anything changes, so a refused name leaves the book as it was.
  impl_->ctx.checkName(nullptr, name);
  auto impl = std::make_unique<Sheet::Impl>();
  impl->ctx = &impl_->ctx;
  impl->name = name;
  impl->loadEmpty();
  unsigned id = 0;
  // One more than the highest id, not the count, because a template's ids may have gaps.
  for (auto& s : impl_->sheets) id = std::max(id, s->impl().sheetId);
  impl->sheetId = id + 1;
  impl->part = impl_->freePart(dirOf(impl_->bookPart) + "worksheets/sheet", ".xml");
  // Positions start at 1 and the new sheet goes before the one there. With three sheets, 3 inserts
  // before the last, while 0 or 4 appends.
  std::size_t at = position <= 0 || position > sheetCount() ? impl_->sheets.size() : static_cast<std::size_t>(position - 1);
  // The first sheet of an empty book becomes the active one; later ones do not change it.
  if (!impl_->active) impl_->active = impl.get();
  impl_->sheets.insert(impl_->sheets.begin() + static_cast<long>(at), std::make_unique<Sheet>(std::move(impl)));
  // Inserted at the same place as the sheet, to keep the two vectors aligned.
  impl_->verbatim.insert(impl_->verbatim.begin() + static_cast<long>(at), false);
  return *impl_->sheets[at];
}

// Replaces forbidden characters and drops leading apostrophes, but leaves length, trailing
// apostrophes and an empty result to the caller.
std::string sheetNameBase(std::string_view wanted) {
  std::string base = xml::validUtf8(wanted);
  for (char& c : base) {
    if (std::strchr(":\\/?*[]", c) || static_cast<unsigned char>(c) < 0x20) c = '_';
  }
  while (!base.empty() && base.front() == '\'') base.erase(base.begin());
  return base;
}

std::string cutSheetName(std::string s, std::size_t units) {
  while (xml::utf16Length(s) > units) {
    // Removes one whole character from the end. UTF-8 continuation bytes have 10 as their top
    // bits, so the unnumbered loop steps back to the lead byte; cutting between bytes would leave
    // invalid text.
    std::size_t i = s.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
    s.erase(i);
  }
  while (!s.empty() && s.back() == '\'') s.pop_back();
  // The cut may leave an apostrophe at the end, where a sheet name cannot have one; the result can
  // therefore be shorter than `units`.
  return s;
}

std::string Workbook::safeSheetName(std::string_view wanted) const {
  // Trailing apostrophes go before the test for the reserved name, so "History'" is caught too and
  // becomes "Hoja".
  std::string base = sheetNameBase(wanted);
  while (!base.empty() && base.back() == '\'') base.pop_back();
  if (base.empty() || xml::foldCase(base) == "history") base = "Hoja";
  // Looks at all sheets, verbatim ones included, because names must be unique among them as well.
  auto taken = [this](const std::string& n) {
    for (auto& s : impl_->sheets) {
      if (xml::foldCase(s->name()) == xml::foldCase(n)) return true;
    }
    return false;
  };
  std::string name = cutSheetName(base, 31);
  for (int n = 2; taken(name); ++n) {
    std::string suffix = " (" + std::to_string(n) + ")";
    // Shortens the base, not the suffix: a taken name of 31 units is cut to 27 and " (2)" brings
    // it back to 31. Each try cuts the original base, so suffixes do not pile up.
    name = cutSheetName(base, 31 - suffix.size()) + suffix;
  }
  return name;
}

// Keeps only the address, so the sheet must belong to this book; save() finds no tab for another
// one and opens on the first.
void Workbook::setActiveSheet(const Sheet& sheet) { impl_->active = &sheet.impl(); }

StyleId Workbook::style(const Format& f) { return impl_->ctx.styles->derive(0, f); }

void Workbook::setDefaultFont(const std::string& name, double size) { impl_->ctx.styles->setDefaultFont(name, size); }

// Makes all its checks before registering anything, so a refused layout leaves the book unchanged.
// The rows are collected later, as they are written or at saving.
void Workbook::addPivotTable(const PivotLayout& layout) {
  auto fail = [&layout](const std::string& why) {
    throw Error("No se puede crear la tabla dinámica " + layout.name + ": " + why);
  };
  if (layout.name.empty() || layout.name.size() > 255) fail("su nombre debe tener de 1 a 255 caracteres");
  for (auto& p : impl_->pivots) {
    if (xml::foldCase(p->layout().name) == xml::foldCase(layout.name)) fail("ya existe otra con ese nombre");
  }
  Sheet* src = findSheet(layout.sourceSheet);
  if (!src) fail("no existe la hoja de origen \"" + layout.sourceSheet + "\"");
  Sheet* target = findSheet(layout.targetSheet);
  if (!target) fail("no existe la hoja de destino \"" + layout.targetSheet + "\"");
  if (target == src) fail("debe ir en una hoja distinta de la de sus datos");
  if (target->impl().streaming()) fail("la hoja de destino se escribe fila por fila");
  Range range = parseRange(layout.sourceRange);
  if (range.row2 == range.row1) fail("el rango " + layout.sourceRange + " no tiene filas de datos bajo los encabezados");
  // The cache holds a record per row of the range, empty rows included.
  if (layout.keepRecords &&
      static_cast<std::uint64_t>(range.row2 - range.row1) * (range.column2 - range.column1 + 1) > 20'000'000) {
    // A million data rows over 20 columns are exactly 20 million cells and pass; 21 columns are
    // refused.
    fail("el rango " + layout.sourceRange + " es demasiado grande (más de 20 millones de celdas)");
  }
  parseCell(layout.targetCell);
  if (layout.dataFields.empty()) fail("no tiene campos de datos");
  if (layout.columnFields.size() > 1) fail("admite un solo campo de columna");
  if (!layout.columnFields.empty() && (layout.dataFields.size() != 1 || layout.rowFields.empty())) {
    fail("con un campo de columna debe tener un campo de fila y un solo campo de datos");
  }
  Sheet::Impl& s = src->impl();
  // The heading row has to be in memory, as it is read below, and no row under it may have been
  // streamed already, since the builder joins the sheet's sinks only at the end of this method.
  if (s.streaming() && (range.row1 >= s.streamStart() || s.streamLastRow() > range.row1)) {
    fail("las filas de la hoja " + s.name + " ya se escribieron; agregue la tabla antes de escribirlas");
  }
  std::vector<std::string> headings;
  std::set<std::string> seen;
  for (std::uint32_t c = range.column1; c <= range.column2; ++c) {
    const Cell* cell = s.find(range.row1, c);
    std::string h;
    if (cell && (cell->type == CellType::Text)) h = impl_->ctx.strings.text(cell->index);
    else if (cell && cell->type == CellType::Number) xml::appendNumber(h, cell->number);
    // Only text and numbers count as headings; a cell of another type leaves `h` empty and is
    // refused like an empty one.
    if (h.empty()) fail("la celda " + cellName(range.row1, c) + " del encabezado está vacía");
    // Case is folded, so "Total" and "TOTAL" count as a repeat.
    if (!seen.insert(xml::foldCase(h)).second) fail("el encabezado \"" + h + "\" se repite");
    headings.push_back(h);
  }
  auto builder = std::make_unique<PivotBuilder>(layout, range, std::move(headings), impl_->ctx.strings);
  // The sheet keeps a plain pointer. The builder is on the heap and owned by `pivots`, so the
  // pointer holds when that vector grows.
  s.sinks.push_back(builder.get());
  impl_->pivots.push_back(std::move(builder));
}

void Workbook::save(const std::filesystem::path& file) { impl_->save(file, false); }

std::filesystem::path Workbook::saveAsNew(const std::function<std::filesystem::path(int)>& name) {
  // The first name also tells save() where to write the file beforehand; the function is called
  // with 1 again when the names are tried.
  return impl_->save(name(1), false, &name);
}

void Workbook::saveTemplate(const std::filesystem::path& file) { impl_->save(file, true); }

}  // namespace workbook
