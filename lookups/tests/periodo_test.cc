/*
 * Drives the period box that edits the two dates _vmfechaini and _vmfechafin of the report
 * settings. Opening turns the stored dates into dd-mm-yyyy texts, leaving the year box rewrites
 * the year in both texts, and accept either returns a refusal with a message and a box to focus or
 * writes both dates back. The box works on the caller's settings, so the tests look at them
 * directly.
 */
#include <gtest/gtest.h>

#include "core/dates.h"
#include "lookups/periodo.h"

using namespace lookups;
using Box = Periodo::Box;

namespace {

// Fixed, because the upper limit on the year comes from it: 2016 is accepted and 2017 refused
// whatever the clock says.
const dbf::Date kToday{2016, 6, 15};

core::ReportSettings period(dbf::Date ini, dbf::Date fin) {
    core::ReportSettings vm;
    vm._vmfechaini = ini;
    vm._vmfechafin = fin;
    return vm;
}

}  // namespace

TEST(Periodo, OpeningShowsThePeriodOrResetsOneThatIsNoDate) {
    core::ReportSettings vm = period({2015, 3, 1}, {2015, 12, 31});
    Periodo p(vm, kToday);
    EXPECT_EQ(p.year, "2015");
    EXPECT_EQ(p.from, "01-03-2015");
    EXPECT_EQ(p.to, "31-12-2015");

    // One missing date is enough to replace both: the valid end in 2015 gives way to the last day
    // of today's year.
    core::ReportSettings none = period({}, {2015, 12, 31});
    Periodo q(none, kToday);   // the reset stays even when cancelled
    EXPECT_EQ(none._vmfechaini, (dbf::Date{2016, 1, 1}));
    EXPECT_EQ(none._vmfechafin, (dbf::Date{2016, 12, 31}));
    EXPECT_EQ(q.from, "01-01-2016");
    EXPECT_EQ(q.to, "31-12-2016");
}

TEST(Periodo, LeavingTheYearMovesBothDates) {
    core::ReportSettings vm = period({2015, 3, 1}, {2015, 12, 31});
    Periodo p(vm, kToday);
    p.year = "2014";
    p.leaveYear();
    EXPECT_EQ(p.from, "01-03-2014");
    EXPECT_EQ(p.to, "31-12-2014");
    // Blanks are dropped and the number is padded to four digits, so 14 means the year 0014, not
    // 2014.
    p.year = " 14 ";
    p.leaveYear();
    EXPECT_EQ(p.from, "01-03-0014");
}

TEST(Periodo, AcceptRunsTheSevenChecksInOrder) {
    struct Case {
        const char* year;
        const char* from;
        const char* to;
        const char* message;   // "" accepted
        Box focus;
    };
    // The row with an empty year would also fail the match between year and dates, yet it gets the
    // year message, so the limits on the year come first. 29-02-2015 has the shape of a date but
    // no such day exists, so it counts as missing. The accepted rows sit on the limits: the year
    // 2010, the current year, and a period of one day.
    const std::vector<Case> cases = {
        {"2009", "01-01-2009", "31-01-2009", "El año no puede ser menor al año 2010", Box::Year},
        {"", "01-01-2015", "31-01-2015", "El año no puede ser menor al año 2010", Box::Year},
        {"2017", "01-01-2017", "31-01-2017", "El año no puede ser superior al año actual", Box::Year},
        {"2015", "  -  -    ", "31-01-2015", "El casillero de Fecha Inicial, es obligatorio", Box::From},
        {"2015", "29-02-2015", "31-03-2015", "El casillero de Fecha Inicial, es obligatorio", Box::From},
        {"2015", "01-01-2015", "", "El casillero de Fecha Final, es obligatorio", Box::To},
        {"2015", "02-01-2015", "01-01-2015", "La Fecha Final no puede ser menor a la Fecha Inicial", Box::To},
        {"2015", "01-12-2014", "31-01-2015", "La Fecha Inicial, no corresponde con el año", Box::From},
        {"2015", "01-12-2015", "31-01-2016", "La Fecha Final, no corresponde con el año", Box::To},
        {"2010", "01-01-2010", "31-12-2010", "", Box::Year},
        {"2016", "15-06-2016", "15-06-2016", "", Box::Year},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.year) + " " + c.from + " " + c.to);
        // Neither accepted row lies in 2014, so dates left unchanged can't pass for stored ones.
        core::ReportSettings vm = period({2014, 1, 1}, {2014, 12, 31});
        Periodo p(vm, kToday);
        p.year = c.year;
        p.from = c.from;
        p.to = c.to;
        auto refusal = p.accept();
        if (*c.message) {
            ASSERT_TRUE(refusal.has_value());
            EXPECT_EQ(refusal->message, c.message);
            EXPECT_EQ(refusal->focus, c.focus);
            EXPECT_EQ(vm._vmfechaini, (dbf::Date{2014, 1, 1}));   // nothing stored
        } else {
            EXPECT_FALSE(refusal.has_value());
            EXPECT_EQ(vm._vmfechaini, *core::parseDate(c.from));
            EXPECT_EQ(vm._vmfechafin, *core::parseDate(c.to));
        }
    }
}

// Only the year is replaced: 29-02-2016 becomes 29-02-2015 and isn't moved to the 28th. leaveYear
// returns nothing, so the refusal appears at accept.
TEST(Periodo, AYearChangeThatBreaksADayIsRefused) {
    core::ReportSettings vm = period({2016, 2, 29}, {2016, 3, 31});
    Periodo p(vm, kToday);
    p.year = "2015";
    p.leaveYear();
    auto refusal = p.accept();
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->message, "El casillero de Fecha Inicial, es obligatorio");
}
