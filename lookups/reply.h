// The look-up reply: the chosen row's fields in the window's fixed order, each as stored
// (full width, trailing blanks kept). An empty reply means the window was closed
// without a choice. Replies travel as lists; only a stored scope unit is ever joined.
#pragma once

#include <string>
#include <vector>

namespace lookups {

using Reply = std::vector<std::string>;

// The n-th field (from 1) without leading and trailing blanks; "" beyond the last.
std::string field(const Reply& reply, size_t n);

}  // namespace lookups
