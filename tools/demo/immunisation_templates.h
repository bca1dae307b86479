// The templates of the immunisation report ("Form B"), made with the workbook layer:
// the sheet of the tree edition "Form B - Niño, MER y otros" and of the flat edition
// "Form B - Niño", each with its title, the labels beside the header cells the
// programs fill, the age sections over the count columns and their numbers in row 16.
// The rows go from row 17 down.
#pragma once

#include <string>
#include <vector>

namespace demo {

const std::vector<std::string>& immunisationTemplateNames();

// Writes each as <name>.xltx into `folder`, replacing files of those names.
void writeImmunisationTemplates(const std::string& folder);

}  // namespace demo
