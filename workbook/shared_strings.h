// The shared string table (xl/sharedStrings.xml): every text cell points
// into it. Entries read from a template keep their exact markup (rich text
// included) and their positions, so untouched template cells stay valid.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace workbook {

class SharedStrings {
 public:
  // Loads the entries of a template's table; throws Error on bad XML.
  void load(std::string_view xml);
  // Index of `text`, adding it when new. `text` must be valid UTF-8.
  std::uint32_t add(std::string_view text);
  // The same with the text's hashOf, found already (on another thread).
  std::uint32_t add(std::string_view text, std::uint64_t hash);
  // Brings the place of a text of that hash near, for an add() soon after.
  void prefetch(std::uint64_t hash) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]);
  }
  static std::uint64_t hashOf(std::string_view text);
  // Plain text of an entry (runs of rich text joined).
  const std::string& text(std::uint32_t index) const { return entries_.at(index).text; }
  std::uint32_t size() const { return static_cast<std::uint32_t>(entries_.size()); }
  std::string xml() const;

 private:
  struct Entry {
    std::string text;
  };
  // Open addressing over the plain entries: each slot holds the text's hash
  // (high half) and its index + 1 (low half), 0 when free. Large sheets look
  // up every text cell here, so a probe touches one array and one entry.
  void insert(std::uint64_t hash, std::uint32_t index);
  std::uint32_t lookup(std::string_view text, std::uint64_t hash) const;

  std::deque<Entry> entries_;
  std::vector<std::uint64_t> hashes_;  // of the plain entries in the slots, by index (0 for the others)
  std::unordered_map<std::uint32_t, std::string> markup_;  // a template entry's inner XML of <si>
  std::vector<std::uint64_t> slots_;
  std::size_t used_ = 0;
};

}  // namespace workbook
