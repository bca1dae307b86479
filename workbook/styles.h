// The workbook's style sheet (xl/styles.xml): kept as the template wrote it,
// with the cell formats that the program derives appended and shared.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <pugixml.hpp>

#include "workbook/format.h"

namespace workbook {

class Styles {
 public:
  // Parses a style sheet; throws Error (without a file name: the caller adds it).
  explicit Styles(std::string_view xml);
  static std::string defaultXml();

  // The cell format `base` with the changes of `f`; equal results share one index.
  StyleId derive(StyleId base, const Format& f);
  // The same with the changes' key made once, for many cells of one format.
  static std::string changeKey(const Format& f);
  StyleId derive(StyleId base, const Format& f, const std::string& key);
  // True when the number format of `style` shows a date or a time.
  bool isDate(StyleId style) const;
  std::size_t size() const { return xfs_.size(); }
  void setDefaultFont(const std::string& name, double size);

  std::string xml();

 private:
  int numFmtId(const std::string& code);
  std::uint32_t deriveFont(std::uint32_t font, const FontChange& f);
  std::uint32_t fillFor(Color c);
  std::uint32_t deriveBorder(std::uint32_t border, const Format& f);
  std::uint32_t intern(pugi::xml_node list, std::vector<pugi::xml_node>& nodes,
                       std::unordered_map<std::string, std::uint32_t>& keys, const std::string& xml);

  pugi::xml_document doc_;
  pugi::xml_node numFmts_, fonts_, fills_, borders_, cellXfs_;
  std::vector<pugi::xml_node> fontNodes_, fillNodes_, borderNodes_, xfs_;
  std::unordered_map<std::string, std::uint32_t> fontKeys_, fillKeys_, borderKeys_, xfKeys_;
  std::map<int, std::string> customFormats_;
  std::map<std::pair<StyleId, std::string>, StyleId> derived_;
};

}  // namespace workbook
