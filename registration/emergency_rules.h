// The emergency attention's rules that need no table: the external cause a motive
// calls for, the hour fields, the destination a condition calls for, the stays and the
// documents of the patient and the companion.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "dbf/value.h"

namespace registration {

// `valida_dx`: whether one of diagnoses 2 to 4 lies, by its first three characters, in
// a range of external causes of the motive; false for a motive without ranges.
bool valida_dx(std::string_view motive, const std::array<std::string, 3>& diagnoses2to4);
// The motive's ranges as the save names them ("W00-X59", "X40-X49/Y10-Y34"); "" for
// a motive without ranges.
std::string externalCauseRanges(std::string_view motive);
// Motives "07", "10" and "11" need no external cause.
bool needsExternalCause(std::string_view motive);

// An hour "HH:MM": nullopt when it is a filled, valid hour; otherwise its refusal
// ("Hora errada. VERIFIQUE", "Minutos errados. VERIFIQUE"). An empty hour gives "".
std::optional<std::string> hourRefusal(std::string_view hour);
// Hours and minutes of a valid hour; (0, 0) for an empty one.
std::pair<int, int> hourParts(std::string_view hour);
bool isEmptyHour(std::string_view hour);

// The order of two hours of one day: `earlier` when the hour lies before the
// reference, `minimum` (when given) when it lies less than five minutes after it in the
// same hour; nullopt when it passes.
std::optional<std::string> hourOrderRefusal(std::string_view reference, std::string_view hour,
                                            const std::string& earlier, const std::string& minimum);

// The destinations a condition at discharge calls for ("1" and "2": "01"; "3": "02" or
// "03"; "4": "04"; "5": "05"); any destination for another condition.
bool destinationFits(std::string_view condition, std::string_view destination);
// The destination a condition selects when it is chosen; "" when it selects none.
std::string destinationOf(std::string_view condition);

// Days from one date to another, when both are filled; 0 otherwise.
long daysOrZero(const dbf::Date& from, const dbf::Date& to);

// The save's document rule: the refusal for a type and number ("" when it passes);
// `companion` gives the companion's messages.
std::string documentRefusal(std::string_view type, std::string_view number, bool companion);

}  // namespace registration
