// Inside of a worksheet: the cells held in memory, columns, merges, the
// template's other markup, and the state of its row writer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "workbook/cellref.h"
#include "workbook/deflate.h"
#include "workbook/row_block.h"
#include "workbook/shared_strings.h"
#include "workbook/sheet.h"
#include "workbook/styles.h"

namespace workbook {

enum class CellType : std::uint8_t { Empty, Number, Date, DateTime, Bool, Text, Formula, Error };

struct Cell {
  std::uint32_t column = 0;
  StyleId style = 0;
  CellType type = CellType::Empty;
  double number = 0;       // Number, Date, DateTime, Bool
  std::uint32_t index = 0;  // Text and Error: shared string; Formula: formula table
};

// A cell as the pivot builders see it.
struct FeedCell {
  std::uint32_t column;
  CellType type;
  double number;
  std::uint32_t string;  // shared string of a Text cell
  const std::string* text = nullptr;  // a Text cell's own text, kept out of the shared strings
};

// Something fed with the rows of a sheet as they are written (pivot caches).
class RowSink {
 public:
  virtual ~RowSink() = default;
  virtual void feed(std::uint32_t row, std::span<const FeedCell> cells) = 0;
  // Whether it reads the cells of the column; a row may come without the others.
  virtual bool reads(std::uint32_t /*column*/) const { return true; }
};

// The rows a row writer has written, as they stand in its file: a deflate stream
// whose chunks each end on a byte boundary, not yet ended as final.
struct WrittenRows {
  std::FILE* file = nullptr;  // null: no row writer
  std::uint32_t crc = 0;      // of the XML
  std::uint64_t size = 0;     // of the XML
};

// What a workbook shares with its sheets.
struct Context {
  SharedStrings strings;
  std::unique_ptr<Styles> styles;
  // Throws Error when `name` may not become the name of `sheet`.
  std::function<void(const Sheet::Impl* sheet, const std::string& name)> checkName;
  StyleId dateStyle(StyleId base);
  StyleId dateTimeStyle(StyleId base);
  std::map<StyleId, StyleId> dateStyles, dateTimeStyles;  // base -> with a date format
  // Text checked for length and UTF-8, as a shared string index.
  std::uint32_t text(std::string_view text, std::uint32_t row, std::uint32_t column);
  // The same check, the text kept by the caller (UTF-8 repaired when needed).
  std::string checkedText(std::string_view text, std::uint32_t row, std::uint32_t column);
};

struct Row {
  std::vector<Cell> cells;  // ordered by column
  std::vector<std::pair<std::string, std::string>> attrs;  // a template row's own attributes
  std::optional<double> height;
};

struct Column {
  std::optional<double> width;
  bool hidden = false;
  bool custom = false;
  std::optional<StyleId> style;
  std::string extra;  // other attributes of a template's <col>, as markup
  bool operator==(const Column&) const = default;
};

struct Formula {
  std::string text;
  std::string arrayRef;  // array formulas keep their range
};

struct Sheet::Impl {
  Context* ctx = nullptr;
  std::string name;
  std::string part;   // package path, e.g. xl/worksheets/sheet1.xml
  std::string relId;  // relationship id in the workbook
  unsigned sheetId = 0;
  std::string state;  // visibility attribute of a template sheet
  pugi::xml_document dom;  // worksheet markup without rows, columns and merges

  std::map<std::uint32_t, Row> rows;
  std::vector<Formula> formulas;
  std::map<std::uint32_t, Column> columns;
  std::vector<Range> merges;
  std::uint32_t columnsVersion = 0;  // bumped when a column's own format changes
  bool autoFit = false;
  // Rows printed on every page, set by setPrintLayout: the workbook writes them as the
  // sheet's `_xlnm.Print_Titles`.
  std::optional<std::pair<std::uint32_t, std::uint32_t>> printTitles;

  std::unique_ptr<RowWriter> writer;
  std::vector<RowSink*> sinks;

  Impl();
  ~Impl();

  // Loads a template worksheet. Throws Error without a file name.
  void load(std::string_view xml);
  void loadEmpty();

  Cell& cellAt(std::uint32_t row, std::uint32_t column);
  const Cell* find(std::uint32_t row, std::uint32_t column) const;
  // Throws Error when the row is already written by the row writer.
  void checkEditable(std::uint32_t row, std::uint32_t column) const;
  bool streaming() const { return writer != nullptr; }
  std::uint32_t streamStart() const;
  // Rows written so far by the row writer (0 when none).
  std::uint32_t streamLastRow() const;

  // The cells of row `r` in the form that pivot caches read.
  void feedRow(std::uint32_t r, const Row& row, std::vector<FeedCell>& out) const;

  // Serialises the sheet: `head` up to the rows in memory, then the row
  // writer's rows (deflated already), then `tail`.
  void serialize(std::string& head, WrittenRows& rows, std::string& tail, bool selected);
};

struct RowWriter::State {
  Sheet::Impl* sheet = nullptr;
  std::FILE* file = nullptr;
  std::unique_ptr<ParallelDeflate> deflate;  // into `file`
  std::string buffer;
  std::uint32_t first = 1;
  std::uint32_t row = 1;
  std::uint32_t column = 1;
  bool open = false;
  std::uint32_t minColumn = 0, maxColumn = 0, lastRow = 0;
  std::string rowText;                 // digits of the current row
  std::vector<std::string> letters;    // column letters cache
  std::vector<FeedCell> pending;       // current row for the sinks
  std::deque<std::string> ownTexts;    // texts of the current row's inline cells, for the sinks
  std::vector<std::uint32_t> widths;   // longest text per column, for auto-fit
  std::vector<StyleId> columnStyles;   // formats of whole columns, for cells without their own
  std::uint32_t columnsVersion = ~0u;
  // The longest numbers of blocks of rows, found where their XML is written.
  std::vector<std::shared_ptr<std::vector<std::uint32_t>>> blockWidths;
  // Blocks whose XML is written, kept with their storage for the rows to come.
  std::mutex spareMutex;
  std::vector<RowBlock> spareBlocks;

  StyleId columnStyle(std::uint32_t column);

  void begin(std::uint32_t column, StyleId style, const char* type);
  // A date or date-time cell: its serial number, a column at least `minWidth` wide.
  void serialCell(double serial, StyleId style, std::uint32_t minWidth, CellType type);
  void flush();
  // Every row written so far in the file.
  WrittenRows finish();
};

}  // namespace workbook
