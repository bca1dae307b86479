/*
 * Turns calendar dates into day numbers and back in integer arithmetic, and reads a Value's text
 * or date.
 */
#include "dbf/value.h"

namespace dbf {

// Gregorian calendar to Julian day number (the count dBase date-times store).
int64_t Date::julianDay() const {
    int64_t a = (14 - month) / 12;
    // Years count from March, which puts the leap day last: 2000-01-01 has a = 1, y = 6799, m = 10
    // and gives 2451545.
    int64_t y = year + 4800 - a;
    int64_t m = month + 12 * a - 3;
    return day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
}

Date Date::fromJulianDay(int64_t jd) {
    int64_t a = jd + 32044;
    int64_t b = (4 * a + 3) / 146097;
    int64_t c = a - 146097 * b / 4;
    int64_t d = (4 * c + 3) / 1461;
    int64_t e = c - 1461 * d / 4;
    int64_t m = (5 * e + 2) / 153;
    Date r;
    r.day = static_cast<int>(e - (153 * m + 2) / 5 + 1);
    r.month = static_cast<int>(m + 3 - 12 * (m / 10));
    r.year = static_cast<int>(100 * b + d - 4800 + m / 10);
    return r;
}

const std::string& Value::text() const {
    // Static, so the returned reference outlives the call.
    static const std::string empty;
    return isText() ? std::get<std::string>(v_) : empty;
}

Date Value::date() const {
    if (isDate()) return std::get<Date>(v_);
    if (isDateTime()) return std::get<DateTime>(v_).date;
    return {};
}

}  // namespace dbf
