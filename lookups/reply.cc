/*
 * Looks up a reply field by its one-based position and trims it.
 */
#include "lookups/reply.h"

#include "core/text.h"

namespace lookups {

std::string field(const Reply& reply, size_t n) {
    // Zero must be refused before n - 1, which would wrap around.
    if (n == 0 || n > reply.size()) return {};
    return core::trim(reply[n - 1]);
}

}  // namespace lookups
