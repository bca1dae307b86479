// `estructura`: copies an import template table to its trama folder, as a table and as
// a plain .xls workbook.
#pragma once

#include <string>

#include "core/context.h"

namespace shell {

// kind "egresos" or "emergencia"; anything else does nothing and returns "".
// Returns the full path of the copied table.
std::string estructura(core::Context& ctx, const std::string& kind);

}  // namespace shell
