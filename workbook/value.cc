/*
 * Turns dates and times into Excel serial numbers and back, and color indexes into RGB values.
 * Both directions go through a day count from 1970-01-01 and share the same correction at serial
 * 61, so a change to one must be matched in the other. Dates, times and color indexes out of range
 * throw Error.
 */
#include "workbook/value.h"

#include <array>
#include <cstdio>
#include <string>

#include "workbook/error.h"

namespace workbook {
namespace {

bool leapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leapYear(y) ? 29 : kDays[m - 1];
}

// Days from 1970-01-01 (proleptic Gregorian).
long long daysFromCivil(int y, int m, int d) {
  // Years are counted from March, so a leap day falls at the end of its year; January and February
  // belong to the year before.
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 146097 is the days in 400 years, and 719468 moves the origin to 1970: for 1970-01-01, era 4
  // and doe 135080 give 584388 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

std::string dateText(int y, int m, int d) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", d, m, y);
  return buf;
}

}  // namespace

double serial(const Date& d) {
  if (d.year < 1900 || d.year > 9999 || d.month < 1 || d.month > 12 || d.day < 1 ||
      d.day > daysInMonth(d.year, d.month)) {
    throw Error("La fecha " + dateText(d.year, d.month, d.day) +
                " no es válida o está fuera del rango de Excel (1900 a 9999)");
  }
  // 1899-12-30 is serial 0 for every date from 1900-03-01 on; before that,
  // Excel counts from 1899-12-31 because of its phantom 29 February 1900.
  long long n = daysFromCivil(d.year, d.month, d.day) - daysFromCivil(1899, 12, 30);
  // 1900-02-28 lies 60 days after 1899-12-30 and becomes 59, while 1900-03-01 lies 61 days after
  // and stays 61; no date gives 60.
  if (n < 61) n -= 1;
  return static_cast<double>(n);
}

double serial(const DateTime& dt) {
  if (dt.hour < 0 || dt.hour > 23 || dt.minute < 0 || dt.minute > 59 || dt.second < 0 ||
      dt.second > 59) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", dt.hour, dt.minute, dt.second);
    throw Error(std::string("La hora ") + buf + " no es válida");
  }
  // The time is a fraction of the day: 12:00:00 adds 43200 / 86400 = 0.5.
  return serial(Date{dt.year, dt.month, dt.day}) +
         (dt.hour * 3600 + dt.minute * 60 + dt.second) / 86400.0;
}

Date dateFromSerial(double s) {
  long long n = static_cast<long long>(s);
  // Undoes the shift in serial(). Serial 60, the phantom day, comes out as 1900-03-01, the same as
  // 61.
  if (n < 61) n += 1;
  long long z = n + daysFromCivil(1899, 12, 30) + 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes the leap days out before dividing. Serial 61 gives doe 109572, so (109572 - 75 + 3 - 0)
  // / 365 = 300, and with era 4 the year is 1900.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  const int year = static_cast<int>(yoe + era * 400 + (month <= 2));
  return Date{year, month, day};
}

Color Color::fromIndex(int index) {
  static constexpr std::array<std::uint32_t, 56> kPalette = {
      0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
      0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
      0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,
      0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,
      0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
      0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,
      0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333};
  // Indexes start at 1, so index 33 reads kPalette[32], 0x00CCFF.
  if (index < 1 || index > 56) {
    throw Error("El índice de color " + std::to_string(index) + " no existe (1 a 56)");
  }
  return Color{kPalette[static_cast<std::size_t>(index - 1)]};
}

}  // namespace workbook
