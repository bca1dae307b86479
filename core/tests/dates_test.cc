/*
 * Pins how dates, times and numbers turn into text and back. Dates are day-month-year with a
 * four-digit year, and a time of day is held as milliseconds since midnight. An empty date is a
 * value of its own, distinct from text that cannot be read, which gives no result.
 */
#include <gtest/gtest.h>

#include "core/dates.h"

using namespace core;

TEST(Dates, ReadAndWrittenAsDayMonthFourDigitYear) {
    EXPECT_EQ(formatDate({2016, 6, 15}), "15-06-2016");
    EXPECT_EQ(formatDate({}), "");
    // 08:05:09 is 29,109 seconds, here 29,109,999 ms; the last 999 ms are cut, not rounded up to
    // second 10.
    EXPECT_EQ(formatDateTime({{2016, 6, 5}, (8 * 3600 + 5 * 60 + 9) * 1000 + 999}), "05-06-2016 08:05:09");
    EXPECT_EQ(parseDate("15-06-2016"), (dbf::Date{2016, 6, 15}));
    // The blank mask of an entry field reads as the empty date, which is a success.
    EXPECT_EQ(parseDate("  -  -    "), dbf::Date{});
    for (const char* bad : {"31-02-2016", "29-02-2015", "15-06-16", "2016-06-15", "1a-06-2016", "15-06-2016x", "00-01-2000"})
        EXPECT_FALSE(parseDate(bad)) << bad;
    EXPECT_EQ(parseDate("29-02-2016"), (dbf::Date{2016, 2, 29}));
    // Two days to 1 January, 31 of January and 29 of the leap February make 62.
    EXPECT_EQ(daysBetween({2015, 12, 30}, {2016, 3, 1}), 62);
    EXPECT_EQ(addDays({2016, 2, 28}, 1), (dbf::Date{2016, 2, 29}));
}

TEST(Numbers, UseThePointAsDecimalSeparator) {
    EXPECT_EQ(formatNumber(1234.5, 2), "1234.50");
    // Negative zero must lose its sign.
    EXPECT_EQ(formatNumber(-0.0, 1), "0.0");
    EXPECT_EQ(parseNumber(" 12.25 "), 12.25);
    EXPECT_FALSE(parseNumber("12,25"));
    EXPECT_FALSE(parseNumber(""));
}

TEST(Dates, DateTimesAreReadAsTheyAreWritten) {
    EXPECT_EQ(parseDateTime("05-06-2016 08:05:09"), (dbf::DateTime{{2016, 6, 5}, (8 * 3600 + 5 * 60 + 9) * 1000}));
    EXPECT_EQ(parseDateTime(formatDateTime({{2016, 12, 31}, 86399000})), (dbf::DateTime{{2016, 12, 31}, 86399000}));
    // A date alone is midnight, and blanks around it are dropped.
    EXPECT_EQ(parseDateTime(" 05-06-2016 "), (dbf::DateTime{{2016, 6, 5}, 0}));
    EXPECT_EQ(parseDateTime(""), dbf::DateTime{});
    for (const char* bad : {"05-06-2016 24:00:00", "05-06-2016 08:60:00", "05-06-2016T08:05:09", "05-06-2016 -1:05:09",
                            "31-02-2016 08:05:09", "05-06-2016 8:05:09", "2016-06-05 08:05:09"})
        EXPECT_FALSE(parseDateTime(bad)) << bad;
}
