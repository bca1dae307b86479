// The eight establishment categories of the hospital records: the establishments that
// register discharges and emergencies, send them and are received one level up.
#pragma once

#include <string_view>

namespace core {

inline constexpr std::string_view kHospitalCategories[] = {"I-3", "I-4", "II-1", "II-2", "II-E", "III-1", "III-2", "III-E"};

// Whether a category of the establishment master (trailing blanks aside) is one of them.
bool isHospitalCategory(std::string_view category);

}  // namespace core
