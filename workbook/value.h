// Cell values as callers hand them over: text (UTF-8), numbers, logicals,
// dates and date-times, and the Excel serial numbers that dates become.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "dbf/value.h"

namespace workbook {

// The calendar date of the table engine.
using Date = dbf::Date;

struct DateTime {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// std::monostate is an empty cell.
using Value = std::variant<std::monostate, std::string, double, bool, Date, DateTime>;

// Serial day number of the 1900 date system (1 = 1900-01-01, with Excel's
// phantom 1900-02-29 kept so that later dates match Excel). Throws Error for a
// date that does not exist or lies outside 1900-01-01 .. 9999-12-31.
double serial(const Date& d);
double serial(const DateTime& dt);
// Inverse of serial() for whole days (fraction dropped).
Date dateFromSerial(double serial);

// A colour as 0xRRGGBB.
struct Color {
  std::uint32_t rgb = 0;
  // Excel's ColorIndex 1..56 of the default palette (33 is sky blue).
  static Color fromIndex(int index);
  friend bool operator==(const Color&, const Color&) = default;
};

}  // namespace workbook
