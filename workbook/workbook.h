// A workbook written as .xlsx: made empty or from a template (.xltx or
// .xlsx, which stays unchanged on disk), filled through its sheets, given
// pivot tables, and saved without ever leaving a half-written file.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "workbook/format.h"
#include "workbook/pivot.h"
#include "workbook/sheet.h"

namespace workbook {

class Workbook {
 public:
  // An empty workbook (add sheets before saving).
  Workbook();
  // A new workbook based on a template. Throws Error with a Spanish message
  // naming the file when it is missing, damaged or not an Excel 2007+ file.
  static Workbook open(const std::filesystem::path& file);
  ~Workbook();
  Workbook(Workbook&&) noexcept;
  Workbook& operator=(Workbook&&) noexcept;

  int sheetCount() const;
  // By name, ignoring letter case, or by number counted from 1. Throw Error
  // when there is no such worksheet.
  Sheet& sheet(std::string_view name);
  Sheet& sheet(int number);
  Sheet* findSheet(std::string_view name);
  // Adds a worksheet that becomes sheet number `position` (0: last). Throws
  // Error for a name Excel refuses (see FORMAT.md) or already taken.
  Sheet& addSheet(const std::string& name, int position = 0);
  // A name Excel accepts, made from `wanted`: forbidden characters become
  // "_", it is cut to 31 characters and made unique with " (2)", " (3)"...
  std::string safeSheetName(std::string_view wanted) const;
  // The sheet shown when the file is opened.
  void setActiveSheet(const Sheet& sheet);

  // A cell format derived from the default one, for the row writer.
  StyleId style(const Format& f);
  // Font of the Normal style, which every cell without its own font uses.
  void setDefaultFont(const std::string& name, double size);

  // Adds a pivot table; its cache is filled from the source rows when the
  // workbook is saved (rows written by a row writer are taken as they are
  // written, so add the table before writing them). Throws Error for a
  // source or field that does not exist.
  void addPivotTable(const PivotLayout& layout);

  // Saves as .xlsx: written to a temporary file in the same folder and
  // renamed over `file` at the end. Throws Error naming the file.
  void save(const std::filesystem::path& file);
  // Saves as .xlsx under a new name: written to a temporary file beside name(1), then
  // given the first of name(1), name(2)... that no file has, in one step that never
  // replaces a file nor leaves the name empty or partial. Returns that name; messages
  // name name(1).
  std::filesystem::path saveAsNew(const std::function<std::filesystem::path(int)>& name);
  // Saves as an .xltx template, the same way: opening it gives a new workbook.
  void saveTemplate(const std::filesystem::path& file);

  struct Impl;

 private:
  explicit Workbook(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Throws Error when Excel would refuse `name` as a sheet name: empty, more
// than 31 characters, one of : \ / ? * [ ], an apostrophe at either end, or
// the reserved name "History".
void checkSheetName(std::string_view name);
// A wanted sheet name made acceptable: valid UTF-8, the forbidden characters as "_", no
// leading apostrophe (it may still be empty or too long).
std::string sheetNameBase(std::string_view wanted);
// Whole characters dropped from the end until at most `units` UTF-16 units remain, then
// any trailing apostrophe.
std::string cutSheetName(std::string name, std::size_t units);

}  // namespace workbook
