/*
 * Numbers texts from 0 in order of first use, through a linearly probed table whose slots point
 * into spans_, and these into one arena.
 */
#include "workbook/distinct_texts.h"

#include <algorithm>

#include "workbook/shared_strings.h"

namespace workbook {

void DistinctTexts::clear() {
  arena_.clear();
  spans_.clear();
  std::fill(slots_.begin(), slots_.end(), 0);
}

std::uint32_t DistinctTexts::add(std::string_view t) {
  // Keeps the table at most half full, so a probe always meets a free slot: 256 slots hold 128
  // texts, and the 129th doubles them.
  if ((spans_.size() + 1) * 2 > slots_.size()) {
    slots_.assign(slots_.empty() ? 256 : slots_.size() * 2, 0);
    const std::size_t mask = slots_.size() - 1;
    for (std::uint32_t i = 0; i < spans_.size(); ++i) {
      const std::uint64_t h = spans_[i].hash;
      std::size_t at = h & mask;
      while (slots_[at] != 0) at = (at + 1) & mask;
      slots_[at] = (h & 0xFFFFFFFF00000000ull) | (i + 1ull);
    }
  }
  const std::uint64_t h = SharedStrings::hashOf(t);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = h & mask;; at = (at + 1) & mask) {
    const std::uint64_t slot = slots_[at];
    if (slot == 0) {
      const auto index = static_cast<std::uint32_t>(spans_.size());
      spans_.push_back(Span{static_cast<std::uint32_t>(arena_.size()), static_cast<std::uint32_t>(t.size()), h});
      arena_.append(t);
      slots_[at] = (h & 0xFFFFFFFF00000000ull) | (index + 1ull);
      return index;
    }
    // The hash's high half is compared first, so the text is read only on a likely match.
    if ((slot >> 32) == (h >> 32) && text(static_cast<std::uint32_t>(slot) - 1) == t)
      return static_cast<std::uint32_t>(slot) - 1;
  }
}

}  // namespace workbook
