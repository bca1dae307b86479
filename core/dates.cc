/*
 * Converts dates, times and numbers between their values and the text shown to users, and does day
 * arithmetic. The parsers trim first and answer nullopt for text they cannot read, which keeps it
 * apart from a blank date, a valid empty value. Date arithmetic goes through Julian day numbers,
 * so month and year ends need no special case.
 */
#include "core/dates.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "core/text.h"

namespace core {

std::string formatDate(const dbf::Date& d) {
    if (d.empty()) return {};
    char b[16];
    std::snprintf(b, sizeof b, "%02d-%02d-%04d", d.day, d.month, d.year);
    return b;
}

std::string formatDateTime(const dbf::DateTime& t) {
    if (t.empty()) return {};
    // Milliseconds since midnight: 29109000 gives 29109 seconds, shown as 08:05:09; the fraction
    // is dropped.
    int s = t.millis / 1000;
    char b[16];
    std::snprintf(b, sizeof b, " %02d:%02d:%02d", s / 3600, s / 60 % 60, s % 60);
    return formatDate(t.date) + b;
}

std::optional<dbf::Date> parseDate(std::string_view text) {
    std::string t = trim(text);
    // Trimming has already cut the outer blanks of an unfilled mask, so "  -  -    " arrives here
    // as "-  -".
    if (t.empty() || t == "-  -" || t == "/  /") return dbf::Date{};
    if (t.size() != 10 || (t[2] != '-' && t[2] != '/') || t[5] != t[2]) return std::nullopt;
    int v[3];
    const size_t at[3] = {0, 3, 6}, len[3] = {2, 2, 4};
    for (int i = 0; i < 3; ++i) {
        auto r = std::from_chars(t.data() + at[i], t.data() + at[i] + len[i], v[i]);
        // The end pointer must reach the end of the part, or "1a" would pass as 1.
        if (r.ec != std::errc() || r.ptr != t.data() + at[i] + len[i]) return std::nullopt;
    }
    // The text has the day first, while Date takes the year first.
    dbf::Date d{v[2], v[1], v[0]};
    if (!d.valid()) return std::nullopt;
    return d;
}

std::optional<dbf::DateTime> parseDateTime(std::string_view text) {
    std::string t = trim(text);
    // The full form has 19 characters; another length can only be a date alone or blank, with time
    // 0.
    if (t.size() != 19) {
        auto d = parseDate(t);
        if (!d) return std::nullopt;
        return dbf::DateTime{*d, 0};
    }
    auto d = parseDate(std::string_view(t).substr(0, 10));
    if (!d || d->empty() || t[10] != ' ' || t[13] != ':' || t[16] != ':') return std::nullopt;
    int v[3];
    for (int i = 0; i < 3; ++i) {
        // The hour, minute and second start at positions 11, 14 and 17.
        const char* b = t.data() + 11 + 3 * i;
        if (b[0] < '0' || b[0] > '9' || b[1] < '0' || b[1] > '9') return std::nullopt;
        v[i] = (b[0] - '0') * 10 + (b[1] - '0');
    }
    if (v[0] > 23 || v[1] > 59 || v[2] > 59) return std::nullopt;
    return dbf::DateTime{*d, ((v[0] * 60 + v[1]) * 60 + v[2]) * 1000};
}

dbf::Date today() { return now().date; }

dbf::DateTime now() {
    using namespace std::chrono;
    auto tp = system_clock::now();
    std::time_t tt = system_clock::to_time_t(tp);
    std::tm tm{};
    localtime_r(&tt, &tm);
    // Taken from the same clock reading as the seconds, so that both describe one instant.
    auto ms = duration_cast<milliseconds>(tp.time_since_epoch()).count() % 1000;
    return {{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday},
            static_cast<int32_t>(((tm.tm_hour * 60 + tm.tm_min) * 60 + tm.tm_sec) * 1000 + ms)};
}

long daysBetween(const dbf::Date& a, const dbf::Date& b) { return static_cast<long>(b.julianDay() - a.julianDay()); }

dbf::Date addDays(const dbf::Date& d, long days) { return dbf::Date::fromJulianDay(d.julianDay() + days); }

std::string formatNumber(double v, int decimals) {
    // Negative zero also equals 0, and this turns it into plain zero, which prints without a minus
    // sign.
    if (v == 0) v = 0;
    char b[64];
    std::snprintf(b, sizeof b, "%.*f", decimals, v);   // the program never sets a locale, so "." holds
    return b;
}

std::optional<double> parseNumber(std::string_view text) {
    std::string t = trim(text);
    if (t.empty()) return std::nullopt;
    // std::from_chars does not accept a leading plus, so it is stepped over.
    const char* b = t.data() + (t[0] == '+');
    double d;
    auto r = std::from_chars(b, t.data() + t.size(), d);
    if (r.ec != std::errc() || r.ptr != t.data() + t.size()) return std::nullopt;
    return d;
}

}  // namespace core
