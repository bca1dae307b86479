/*
 * Turns pugixml nodes into compact text, and finds or places child elements and attributes. Both
 * printing functions collect pugixml's output through the same string writer. Lookups compare
 * names with the prefix cut off, so x:row and row both match row, and ensureChild builds on that
 * lookup.
 */
#include "workbook/xml_dom.h"


namespace workbook::xml {
namespace {

struct StringWriter : pugi::xml_writer {
  std::string out;
  void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
};

}  // namespace

std::string nodeText(const pugi::xml_node& node) {
  StringWriter w;
  node.print(w, "", pugi::format_raw);
  // The string is a member of w, so without the move the return would copy it.
  return std::move(w.out);
}

std::string documentText(const pugi::xml_document& doc) {
  StringWriter w;
  w.out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
  for (pugi::xml_node n : doc.children()) {
    // The text already starts with a declaration, and XML allows only one.
    if (n.type() == pugi::node_declaration) continue;
    n.print(w, "", pugi::format_raw);
  }
  return std::move(w.out);
}

std::string_view localName(const pugi::xml_node& node) {
  std::string_view n = node.name();
  auto colon = n.find(':');
  return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

pugi::xml_node child(const pugi::xml_node& parent, std::string_view name) {
  for (pugi::xml_node c : parent.children()) {
    if (c.type() == pugi::node_element && localName(c) == name) return c;
  }
  return {};
}

pugi::xml_node ensureChild(pugi::xml_node parent, const char* name,
                           std::span<const std::string_view> order) {
  if (pugi::xml_node found = child(parent, name)) return found;
  int mine = -1, i = 0;
  for (auto o : order) {
    if (o == name) mine = i;
    ++i;
  }
  for (pugi::xml_node c : parent.children()) {
    if (c.type() != pugi::node_element) continue;
    int pos = -1, k = 0;
    for (auto o : order) {
      if (o == localName(c)) pos = k;
      ++k;
    }
    // With order a, b, c and children a, c, a missing b (1) goes before c (2). Children not in the
    // order stay at -1 and are passed over; a name not in it is appended last.
    if (mine >= 0 && pos > mine) return parent.insert_child_before(name, c);
  }
  return parent.append_child(name);
}

void setAttr(pugi::xml_node node, const char* name, const std::string& value) {
  pugi::xml_attribute a = node.attribute(name);
  if (!a) a = node.append_attribute(name);
  a.set_value(value.c_str());
}

}  // namespace workbook::xml
