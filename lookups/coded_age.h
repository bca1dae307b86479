// Coded age limits, as the age dialogs and the age bands store them: n days (1 to 29)
// is n, n months (1 to 11) is 50 + n, n years (1 to 99) is 100 + n.
#pragma once

#include <optional>
#include <string_view>

namespace lookups {

// The limit of an age typed as digits (blanks around them aside) and its unit "D", "M"
// or "A"; nullopt when the digits or the age are not of that unit.
std::optional<int> codedAge(std::string_view digits, std::string_view unit);

struct AgeParts {
    long number;
    char unit;   // 'D', 'M' or 'A'
};
// The age a limit stands for: up to 29 days, up to 61 months, above that years.
AgeParts ageParts(long coded);

}  // namespace lookups
