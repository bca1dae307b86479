/*
 * Packs an age and its unit into one number and splits it again: days stay 1 to 29, months become
 * 51 to 61 and years 101 to 199.
 */
#include "lookups/coded_age.h"

#include "core/text.h"

namespace lookups {

std::optional<int> codedAge(std::string_view digits, std::string_view unit) {
    std::string t = core::trim(digits);
    // Nine digits at most keep the sum within an int.
    if (t.empty() || t.size() > 9) return std::nullopt;
    int age = 0;
    for (char c : t) {
        if (c < '0' || c > '9') return std::nullopt;
        age = age * 10 + (c - '0');
    }
    if (unit == "D" && age >= 1 && age <= 29) return age;
    if (unit == "M" && age >= 1 && age <= 11) return 50 + age;
    if (unit == "A" && age >= 1 && age <= 99) return 100 + age;
    return std::nullopt;
}

AgeParts ageParts(long v) {
    if (v <= 29) return {v, 'D'};
    if (v <= 61) return {v - 50, 'M'};
    return {v - 100, 'A'};
}

}  // namespace lookups
