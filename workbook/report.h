// Finding templates and other files without regard to letter case, and
// saving a report workbook under a new name per run, then opening it.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string_view>

#include "workbook/opener.h"
#include "workbook/workbook.h"

namespace workbook {

// `relative` under `base`, each of its folder and file names matched without
// regard to letter case (an exact match wins). Nothing when missing.
std::optional<std::filesystem::path> findNoCase(const std::filesystem::path& base,
                                                const std::filesystem::path& relative);

// The template `name` in `folder`: name + ".xltx", else name + ".xlt", any
// letter case. Nothing when neither exists.
std::optional<std::filesystem::path> findTemplate(const std::filesystem::path& folder, std::string_view name);

// The folder report workbooks are saved in: <root>/Reportes, an existing one of
// any letter case, made when missing. Throws Error when it cannot be made.
std::filesystem::path reportsFolder(const std::filesystem::path& root);
// Whether a report workbook can be saved there: the folder is, or can be made,
// and this process may write in it.
bool reportsFolderWritable(const std::filesystem::path& root);

struct SavedReport {
  std::filesystem::path path;
  bool opened = false;
};

// Saves `book` as <root>/Reportes/<template>_<yyyymmdd_hhmmss>.xlsx (an
// existing Reportes folder of any letter case is used; "_2", "_3"... are
// added when a name is taken) and opens it with `opener`. `templateName` is
// the template's base name; a .xlt/.xltx extension is dropped. Throws Error.
SavedReport saveReport(Workbook& book, const std::filesystem::path& root, std::string_view templateName,
                       Opener& opener,
                       std::chrono::system_clock::time_point when = std::chrono::system_clock::now());

}  // namespace workbook
