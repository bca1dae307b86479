// The distinct texts of a block of rows made on one thread, each with its number in the
// order the block first used it, so that the writer taking the blocks in row order
// looks up each text once per block rather than once per cell.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace workbook {

class DistinctTexts {
 public:
  // The text's number, the next one when it is new.
  std::uint32_t add(std::string_view text);
  std::uint32_t size() const { return static_cast<std::uint32_t>(spans_.size()); }
  std::string_view text(std::uint32_t i) const { return std::string_view(arena_).substr(spans_[i].at, spans_[i].length); }
  // Its SharedStrings::hashOf.
  std::uint64_t hash(std::uint32_t i) const { return spans_[i].hash; }
  void clear();

  // Each text's number in `to`, the table the writer keeps, in the order of the texts:
  // its place looked up ahead, since a large table's are far apart in memory.
  template <class Table, class Added>
  void addTo(Table& to, Added&& added) const {
    constexpr std::uint32_t kAhead = 8;
    for (std::uint32_t i = 0; i < size(); ++i) {
      if (i + kAhead < size()) to.prefetch(hash(i + kAhead));
      added(i, to.add(text(i), hash(i)));
    }
  }

 private:
  struct Span {
    std::uint32_t at, length;
    std::uint64_t hash;
  };
  std::string arena_;
  std::vector<Span> spans_;
  std::vector<std::uint64_t> slots_;  // hash (high half) and number + 1 (low half); 0 free
};

}  // namespace workbook
