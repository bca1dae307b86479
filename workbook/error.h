// The one exception the workbook layer throws: its message is Spanish and
// names the file, sheet or cell at fault, ready to be shown to the user.
#pragma once

#include <stdexcept>
#include <string>

namespace workbook {

class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace workbook
