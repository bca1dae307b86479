/*
 * Stores texts in index order and finds a text's index through an open-addressing hash table.
 * load() takes a template's entries with their inner markup, add() returns the index of a known
 * text or appends a new one, and xml() writes the entries back in order, from kept markup where
 * there is some and from escaped text otherwise. Indexes are positions in the deque and cells
 * refer to them, so entries are appended and not moved or removed.
 */
#include "workbook/shared_strings.h"

#include <pugixml.hpp>

#include "workbook/error.h"
#include "workbook/xml_dom.h"
#include "workbook/xml_text.h"

namespace workbook {
namespace {

constexpr std::uint32_t kNone = 0xFFFFFFFF;

// Text of <t> elements under `node`, skipping phonetic runs.
void collectText(const pugi::xml_node& node, std::string& out) {
  for (pugi::xml_node c : node.children()) {
    std::string_view name = xml::localName(c);
    if (name == "t") out += c.text().get();
    else if (name == "r") collectText(c, out);
  }
}

}  // namespace

void SharedStrings::load(std::string_view text) {
  pugi::xml_document doc;
  if (!doc.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_ws_pcdata_single)) {
    throw Error("la tabla de textos compartidos no es válida");
  }
  for (pugi::xml_node si : doc.document_element().children()) {
    if (xml::localName(si) != "si") continue;
    std::string raw;
    collectText(si, raw);
    std::string markup;
    for (pugi::xml_node c : si.children()) markup += xml::nodeText(c);
    auto index = static_cast<std::uint32_t>(entries_.size());
    entries_.push_back(Entry{xml::unescapeOoxml(raw)});
    const Entry& e = entries_.back();
    bool plain = markup.rfind("<t", 0) == 0 && markup.find("<r>") == std::string::npos &&
                 markup.find("<r ") == std::string::npos;
    markup_.emplace(index, std::move(markup));
    // Only plain entries are shared with new cells, so a new cell never
    // picks up a template's rich formatting.
    hashes_.push_back(0);
    // A plain text found twice in the template keeps both entries, so the cells that use either
    // index stay right, but only the first goes into the slots and is given to new cells.
    if (plain) {
      const std::uint64_t hash = hashOf(e.text);
      hashes_[index] = hash;
      if (lookup(e.text, hash) == kNone) insert(hash, index);
    }
  }
}

std::uint64_t SharedStrings::hashOf(std::string_view text) {
  std::uint64_t h = std::hash<std::string_view>{}(text);
  return (h ^ (h >> 29)) * 0xBF58476D1CE4E5B9ull;
}

std::uint32_t SharedStrings::lookup(std::string_view text, std::uint64_t hash) const {
  if (slots_.empty()) return kNone;
  const std::size_t mask = slots_.size() - 1;
  const auto tag = static_cast<std::uint32_t>(hash >> 32);
  // Linear probing. The loop ends because insert() keeps at least half of the slots free.
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    std::uint64_t slot = slots_[i];
    if (slot == 0) return kNone;
    if (static_cast<std::uint32_t>(slot >> 32) == tag) {
      // The high half of the hash matched, so the entry is worth reading. Indexes are stored plus
      // one because 0 marks a free slot.
      auto index = static_cast<std::uint32_t>(slot) - 1;
      if (entries_[index].text == text) return index;
    }
  }
}

void SharedStrings::insert(std::uint64_t hash, std::uint32_t index) {
  // The table grows before it is more than half full: with 1024 slots the 513th text makes it
  // 2048. Old slots are placed again by their full hash from hashes_, which must therefore hold a
  // text's hash before the text is inserted.
  if ((used_ + 1) * 2 > slots_.size()) {
    std::vector<std::uint64_t> old = std::move(slots_);
    slots_.assign(old.empty() ? 1024 : old.size() * 2, 0);
    used_ = 0;
    for (std::uint64_t slot : old) {
      if (slot == 0) continue;
      auto i = static_cast<std::uint32_t>(slot) - 1;
      insert(hashes_[i], i);
    }
  }
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = hash & mask;
  while (slots_[i] != 0) i = (i + 1) & mask;
  slots_[i] = (hash & 0xFFFFFFFF00000000ull) | (static_cast<std::uint64_t>(index) + 1);
  ++used_;
}

std::uint32_t SharedStrings::add(std::string_view text) { return add(text, hashOf(text)); }

std::uint32_t SharedStrings::add(std::string_view text, std::uint64_t hash) {
  std::uint32_t found = lookup(text, hash);
  if (found != kNone) return found;
  entries_.push_back(Entry{std::string(text)});
  hashes_.push_back(hash);
  auto index = static_cast<std::uint32_t>(entries_.size() - 1);
  insert(hash, index);
  return index;
}

std::string SharedStrings::xml() const {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" uniqueCount=\"";
  xml::appendUInt(out, entries_.size());
  out += "\">";
  std::uint32_t index = 0;
  for (const Entry& e : entries_) {
    out += "<si>";
    auto m = markup_.find(index++);
    if (m != markup_.end() && !m->second.empty()) {
      out += m->second;
    } else {
      out += xml::needsPreserve(e.text) ? "<t xml:space=\"preserve\">" : "<t>";
      xml::appendEscaped(out, e.text);
      out += "</t>";
    }
    out += "</si>";
  }
  out += "</sst>";
  return out;
}

}  // namespace workbook
