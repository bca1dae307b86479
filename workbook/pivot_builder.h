// Builds a pivot table's cache (field types, shared items, records) from the
// rows of its source range, its pivotTable part, and the cells it shows.
#pragma once

#include <cstdio>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "workbook/cellref.h"
#include "workbook/package.h"
#include "workbook/pivot.h"
#include "workbook/sheet_impl.h"

namespace workbook {

class PivotBuilder : public RowSink {
 public:
  // `headings` are the source range's column headings, in order.
  PivotBuilder(const PivotLayout& layout, const Range& source, std::vector<std::string> headings,
               const SharedStrings& strings);
  PivotBuilder(const PivotBuilder& other);
  ~PivotBuilder() override;

  void feed(std::uint32_t row, std::span<const FeedCell> cells) override;
  // Without records, only the fields the table shows are read.
  bool reads(std::uint32_t column) const override;

  const PivotLayout& layout() const { return layout_; }
  const Range& source() const { return source_; }

  // A copy for one save: rows fed to it stay in memory, the streamed
  // records already on disk are shared.
  PivotBuilder snapshot();
  // On a snapshot, after its last row: pads the rows never fed and fixes
  // the display order.
  void finish();
  std::string definitionXml(const std::string& sourceSheet, const std::string& recordsRelId) const;
  std::vector<Piece> recordsPart() const;
  std::string tableXml(unsigned cacheId) const;
  // Writes the table as Excel shows it into `target` from the target cell.
  void render(Sheet::Impl& target, Context& ctx) const;

 private:
  enum Kind : std::uint8_t { kNumber, kText, kBool, kDate, kBlank };
  struct Item {
    Kind kind;
    double number = 0;
    std::string text;
  };
  struct Field {
    std::string name;
    bool axis = false;
    bool shown = false;  // a row, column or data field of the table
    bool fed = false;    // a value of it has been seen
    bool hasText = false, hasNumber = false, hasBool = false, hasDate = false, hasBlank = false;
    bool integers = true;
    double minNumber = 0, maxNumber = 0, minDate = 0, maxDate = 0;
    std::vector<Item> items;
    std::unordered_map<std::string, std::uint32_t> index;
    std::vector<std::uint32_t> order;     // items in display order
    std::vector<std::uint32_t> position;  // item -> place in `order`
  };
  struct Acc {
    double sum = 0;
    std::uint64_t count = 0;
    std::uint64_t numbers = 0;
  };

  void value(std::size_t field, Kind kind, double number, const std::string* text);
  std::uint32_t item(Field& f, Kind kind, double number, const std::string* text);
  void flushRecords();
  // Records the cache part holds: one per row of the range, or none.
  std::uint64_t recordCount() const { return layout_.keepRecords ? source_.row2 - source_.row1 : 0; }

  PivotLayout layout_;
  Range source_;
  const SharedStrings* strings_;
  std::vector<Field> fields_;
  std::vector<std::size_t> rowFields_, colFields_, dataFields_;
  std::vector<Aggregate> aggregates_;
  std::vector<std::string> captions_;

  std::shared_ptr<std::FILE> file_;  // records of streamed rows
  bool copy_ = false;                // a save's copy keeps its records in memory
  std::string records_;
  std::uint64_t fed_ = 0;
  std::uint64_t padding_ = 0;
  std::string blankRecord_;

  std::map<std::vector<std::uint32_t>, std::vector<Acc>> cells_;
  std::vector<std::uint32_t> key_;
  std::vector<const FeedCell*> byField_;
};

}  // namespace workbook
