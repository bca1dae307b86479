/*
 * Finds files by walking a path one name at a time, and saves a workbook under a time-stamped
 * name. saveReport() first reduces the template name to a plain base name, then gets the folder
 * from reportsFolder(), which itself looks it up through findNoCase(), and opens the result only
 * once it is saved.
 */
#include "workbook/report.h"

#include <ctime>

#include "dbf/error.h"
#include "workbook/error.h"
#include "workbook/xml_text.h"

namespace workbook {

std::optional<std::filesystem::path> findNoCase(const std::filesystem::path& base,
                                                const std::filesystem::path& relative) {
  std::filesystem::path at = base;
  std::error_code ec;
  for (const std::filesystem::path& part : relative) {
    // An absolute `relative` yields "/" as a part and a trailing slash yields an empty one.
    // Joining "/" would replace `at` and lose `base`.
    if (part.empty() || part == "/") continue;
    std::filesystem::path exact = at / part;
    if (std::filesystem::exists(exact, ec)) {
      at = exact;
      continue;
    }
    std::string want = xml::foldCase(part.string());
    std::optional<std::filesystem::path> found;
    // With the error code, a folder that cannot be listed ends the loop and counts as a missing
    // name instead of throwing.
    for (std::filesystem::directory_iterator it(at, ec), end; !ec && it != end; it.increment(ec)) {
      if (xml::foldCase(it->path().filename().string()) == want) {
        found = it->path();
        break;
      }
    }
    if (!found) return std::nullopt;
    at = *found;
  }
  return at;
}

std::optional<std::filesystem::path> findTemplate(const std::filesystem::path& folder, std::string_view name) {
  for (const char* ext : {".xltx", ".xlt"}) {
    // findNoCase() also matches folders, so a folder called name.xltx is passed over and .xlt is
    // still tried.
    if (auto p = findNoCase(folder, std::string(name) + ext); p && std::filesystem::is_regular_file(*p)) return p;
  }
  return std::nullopt;
}

std::filesystem::path reportsFolder(const std::filesystem::path& root) {
  std::filesystem::path folder = findNoCase(root, "Reportes").value_or(root / "Reportes");
  std::error_code ec;
  // An existing folder is not an error here; a name taken by something other than a folder is.
  std::filesystem::create_directories(folder, ec);
  if (ec) throw Error("No se pudo crear la carpeta " + folder.string() + ": " + dbf::systemReason(ec.value()));
  return folder;
}

// Asking has a side effect: the folder is created when missing. Adding a file needs both write and
// search permission on it, hence the two flags.
bool reportsFolderWritable(const std::filesystem::path& root) {
  try {
    std::filesystem::path folder = reportsFolder(root);
    std::error_code ec;
    return std::filesystem::is_directory(folder, ec) && ::access(folder.c_str(), W_OK | X_OK) == 0;
  } catch (const Error&) {
    return false;
  }
}

SavedReport saveReport(Workbook& book, const std::filesystem::path& root, std::string_view templateName,
                       Opener& opener, std::chrono::system_clock::time_point when) {
  std::string name(templateName);
  std::string folded = xml::foldCase(name);
  for (const char* ext : {".xltx", ".xlt", ".xlsx"}) {
    std::size_t n = std::char_traits<char>::length(ext);
    // At most one extension goes, and never the whole name: "Ventas.XLTX" becomes "Ventas", while
    // ".xlt" alone stays as it is.
    if (folded.size() > n && folded.compare(folded.size() - n, n, ext) == 0) {
      name.resize(name.size() - n);
      break;
    }
  }
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
    throw Error("El nombre de plantilla \"" + std::string(templateName) + "\" no es válido para un reporte");
  }
  std::filesystem::path folder = reportsFolder(root);
  std::error_code ec;

  std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  localtime_r(&t, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", &local);
  // Two runs in the same second get two names, and a run stopped at any moment leaves
  // no empty or partial workbook.
  const std::string first = name + "_" + stamp;
  const std::filesystem::path path = book.saveAsNew([&](int n) {
    return folder / (first + (n > 1 ? "_" + std::to_string(n) : "") + ".xlsx");
  });
  SavedReport saved{path, false};
  // The workbook is already saved, so a false result from the opener is only passed on in
  // `opened`.
  saved.opened = opener.open(path.string());
  return saved;
}

}  // namespace workbook
