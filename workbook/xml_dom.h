// Small helpers over pugixml used by the package code.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include <pugixml.hpp>

namespace workbook::xml {

// The node as compact XML text (no declaration, no indentation).
std::string nodeText(const pugi::xml_node& node);
// Whole document with an XML declaration, compact.
std::string documentText(const pugi::xml_document& doc);
// Element name without a namespace prefix.
std::string_view localName(const pugi::xml_node& node);
// First child whose local name is `name`.
pugi::xml_node child(const pugi::xml_node& parent, std::string_view name);
// Returns the child `name`, inserting it where `order` (the schema's sequence
// of child names) puts it when it is missing.
pugi::xml_node ensureChild(pugi::xml_node parent, const char* name,
                           std::span<const std::string_view> order);
// Sets (or adds) an attribute.
void setAttr(pugi::xml_node node, const char* name, const std::string& value);

}  // namespace workbook::xml
