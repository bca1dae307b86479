// Dates and numbers as the system shows and reads them: dd-mm-yyyy, "." decimal point.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "dbf/value.h"

namespace core {

// "15-06-2016"; the empty date gives "".
std::string formatDate(const dbf::Date& d);
// "15-06-2016 08:05:09".
std::string formatDateTime(const dbf::DateTime& t);
// Reads dd-mm-yyyy (four-digit year); blanks or "  -  -    " give the empty date;
// anything else that is not a real day gives nullopt.
std::optional<dbf::Date> parseDate(std::string_view text);
// Reads what formatDateTime writes, "dd-mm-yyyy hh:mm:ss", or a date alone (its time
// 00:00:00); blanks give the empty date-time; anything else gives nullopt.
std::optional<dbf::DateTime> parseDateTime(std::string_view text);
dbf::Date today();
dbf::DateTime now();
// Days from a to b (b - a).
long daysBetween(const dbf::Date& a, const dbf::Date& b);
dbf::Date addDays(const dbf::Date& d, long days);

// A number as text with "." as decimal point and the given decimals.
std::string formatNumber(double v, int decimals);
// Reads a number written with "." as decimal point; nullopt when it is not one.
std::optional<double> parseNumber(std::string_view text);

}  // namespace core
