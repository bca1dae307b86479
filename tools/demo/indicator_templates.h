// The templates of the maternal and delivery, monthly-total, stay and
// non-communicable-disease workbooks, made with the workbook layer. Only the sheets and
// the cells that the report programs write are fixed by the programs; the headings and
// look are the templates' own.
#pragma once

#include <string>
#include <vector>

namespace demo {

// Their base names, without extension.
const std::vector<std::string>& indicatorTemplateNames();

// Writes each as <name>.xltx into `folder`, replacing files of those names.
void writeIndicatorTemplates(const std::string& folder);

}  // namespace demo
