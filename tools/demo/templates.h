// The report templates of the templates folder, made with the workbook layer as .xltx
// files. Only the cells the report programs write are fixed by the programs; the
// headings, band captions and look are the templates' own.
#pragma once

#include <string>
#include <vector>

namespace demo {

// The base names of the templates, without extension.
const std::vector<std::string>& templateNames();

// Writes every template into `folder` as <name>.xltx, replacing files of those names.
void writeTemplates(const std::string& folder);

}  // namespace demo
