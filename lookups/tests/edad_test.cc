/*
 * Checks the age range in both directions: stored limits decoded into age and unit boxes, and the
 * boxes coded back into a two-field reply. In the codes used here days stand for themselves,
 * months add 50 and years add 100, so 11 months is 61 and 99 years is 199.
 */
#include <gtest/gtest.h>

#include "lookups/edad.h"

using namespace lookups;
using Box = Edad::Box;

TEST(Edad, OpeningDecodesEachLimit) {
    struct Case {
        double ini, fin;
        const char *fromAge, *fromUnit, *toAge, *toUnit;
    };
    // Limits of 0 open as the widest range. The middle rows sit where the unit changes: 29 reads
    // as days but 30 as months, giving 30 - 50 = -20, and 62 reads as years, giving 62 - 100 =
    // -38.
    const std::vector<Case> cases = {
        {0, 0, "1", "D", "99", "A"},
        {55, 161, "5", "M", "61", "A"},
        {29, 30, "29", "D", "-20", "M"},
        {61, 62, "11", "M", "-38", "A"},
        {3, 250, "3", "D", "", ""},   // above 199: the boxes stay as they were
    };
    for (const Case& c : cases) {
        Edad e(c.ini, c.fin);
        EXPECT_EQ(e.fromAge, c.fromAge) << c.ini;
        EXPECT_EQ(e.fromUnit, c.fromUnit) << c.ini;
        EXPECT_EQ(e.toAge, c.toAge) << c.fin;
        EXPECT_EQ(e.toUnit, c.toUnit) << c.fin;
    }
}

TEST(Edad, AcceptCodesTheRangeOrRefusesTheFirstFault) {
    struct Case {
        const char *fromAge, *fromUnit, *toAge, *toUnit;
        Reply reply;
        const char* message;
        Box focus;
    };
    const char* mismatch = "La Edad no coincide con el Tipo de la Edad";
    // Codes are padded to three characters, so 1 day is "  1". The accepted ages end at 29 days,
    // 11 months and 99 years, and 0 is refused. In the fourth row both units are missing and the
    // "from" side is reported.
    const std::vector<Case> cases = {
        {"1", "D", "99", "A", {"  1", "199"}, "", Box::FromAge},
        {"5", "A", "2", "D", {"105", "  2"}, "", Box::FromAge},   // limits are not compared
        {"11", "M", "29", "D", {" 61", " 29"}, "", Box::FromAge},
        {"1", "", "2", "", {}, "Falta definir El Tipo de Edad 'DESDE'", Box::FromUnit},
        {"1", "D", "2", "X", {}, "Falta definir El Tipo de Edad 'HASTA'", Box::ToUnit},
        {"12", "M", "2", "A", {}, mismatch, Box::FromAge},
        {"30", "D", "2", "A", {}, mismatch, Box::FromAge},
        {"0", "A", "2", "A", {}, mismatch, Box::FromAge},
        {"", "A", "2", "A", {}, mismatch, Box::FromAge},
        {"1", "A", "0", "D", {}, mismatch, Box::ToAge},
        {"1", "A", "100", "A", {}, mismatch, Box::ToAge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fromAge) + c.fromUnit + "-" + c.toAge + c.toUnit);
        Edad e(0, 0);
        e.fromAge = c.fromAge;
        e.fromUnit = c.fromUnit;
        e.toAge = c.toAge;
        e.toUnit = c.toUnit;
        Reply reply;
        auto refusal = e.accept(reply);
        // An empty message marks an accepted case, whose focus value is not compared. The ASSERT
        // ends the test before an empty refusal is dereferenced.
        if (*c.message) {
            ASSERT_TRUE(refusal);
            EXPECT_EQ(refusal->message, c.message);
            EXPECT_EQ(refusal->focus, c.focus);
        } else {
            EXPECT_FALSE(refusal);
            EXPECT_EQ(reply, c.reply);
        }
    }
}
