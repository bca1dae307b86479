// The values a column holds, as the program sees them: text in UTF-8, numbers, dates.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace dbf {

// A calendar date; year 0 is the empty (blank) date.
struct Date {
    int year = 0;
    int month = 0;
    int day = 0;

    bool empty() const { return year == 0; }
    // A real calendar day (inline: the period tests of the reports ask it of every row).
    constexpr bool valid() const {
        if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
        constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        return day <= days[month - 1] + (month == 2 && leap ? 1 : 0);
    }
    int64_t julianDay() const;           // astronomical Julian day number
    static Date fromJulianDay(int64_t jd);
    auto operator<=>(const Date&) const = default;
};

// A date with a time of day in milliseconds; an empty date is the empty date-time.
struct DateTime {
    Date date;
    int32_t millis = 0;

    bool empty() const { return date.empty(); }
    auto operator<=>(const DateTime&) const = default;
};

// Null only exists for nullable columns of the extended layout.
struct Null {
    bool operator==(const Null&) const = default;
};

class Value {
public:
    using Storage = std::variant<Null, std::string, double, bool, Date, DateTime>;

    Value() = default;
    Value(Null) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(const char* s) : v_(std::string(s)) {}
    Value(double d) : v_(d) {}
    Value(int i) : v_(static_cast<double>(i)) {}
    Value(int64_t i) : v_(static_cast<double>(i)) {}
    Value(bool b) : v_(b) {}
    Value(Date d) : v_(d) {}
    Value(DateTime t) : v_(t) {}

    bool isNull() const { return std::holds_alternative<Null>(v_); }
    bool isText() const { return std::holds_alternative<std::string>(v_); }
    bool isNumber() const { return std::holds_alternative<double>(v_); }
    bool isLogical() const { return std::holds_alternative<bool>(v_); }
    bool isDate() const { return std::holds_alternative<Date>(v_); }
    bool isDateTime() const { return std::holds_alternative<DateTime>(v_); }

    // Accessors convert nothing: asking for the wrong kind gives the empty value of that kind.
    const std::string& text() const;
    double number() const { return isNumber() ? std::get<double>(v_) : 0.0; }
    bool logical() const { return isLogical() && std::get<bool>(v_); }
    Date date() const;
    DateTime dateTime() const { return isDateTime() ? std::get<DateTime>(v_) : DateTime{}; }

    const Storage& storage() const { return v_; }
    bool operator==(const Value&) const = default;

private:
    Storage v_;
};

}  // namespace dbf
