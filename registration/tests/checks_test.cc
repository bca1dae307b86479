/*
 * Pins down the field and record checks as plain functions, without a form or a table. Most tests
 * walk a list of cases set on both sides of a limit, so a changed bound fails at a named value.
 * Refusals come back as optional messages or plain text, and the tests turn an absent one into an
 * empty string to compare both kinds alike. Dates are fixed values passed in as today, so results
 * do not depend on the day of the run.
 */
#include "registration/checks.h"

#include <gtest/gtest.h>

namespace registration {
namespace {

// Ages of different types are compared in hours. A year is 365.25 days, so 8766 hours, and a month
// is a twelfth of that, 730.5; eleven months give 8035.5. Type 9 and an empty type give 0 whatever
// the number.
TEST(EdadDx, HoursByAgeType) {
    struct Case { const char* tipo; double edad; double hours; };
    for (const Case& c : {Case{"1", 1, 8766}, Case{"2", 1, 730.5}, Case{"2", 11, 8035.5}, Case{"3", 28, 672},
                          Case{"4", 5, 5}, Case{"9", 30, 0}, Case{"", 30, 0}})
        EXPECT_DOUBLE_EQ(edad_dx(c.tipo, c.edad), c.hours) << c.tipo << " " << c.edad;
}

TEST(Limits, SexAndAgeBoundsInclusiveInHours) {
    // The values after the sex are the lower age with its type, then the upper age with its type:
    // here one month (730.5 hours) to one year (8766 hours).
    Limits oneMonthToOneYear{"", "1", "2", "1", "1"};
    struct Case { const char* tipo; double edad; bool fits; };
    // 28 days are 672 hours and fall below the month. Twelve months are exactly 8766 and pass,
    // thirteen are 9496.5 and fail. Type 9 passes without a comparison, but an empty type counts
    // as 0 hours and fails.
    for (const Case& c : {Case{"2", 11, true}, Case{"3", 28, false}, Case{"2", 1, true}, Case{"1", 1, true},
                          Case{"2", 12, true}, Case{"2", 13, false}, Case{"9", 90, true}, Case{"", 0, false}})
        EXPECT_EQ(ageFits(oneMonthToOneYear, c.tipo, c.edad), c.fits) << c.tipo << " " << c.edad;

    // An upper limit left empty is 0 hours: only a patient of 0 passes.
    Limits noUpper{"", "0", "3", "", ""};
    // The lower limit is 0 days and the empty upper one 0 hours, so even one hour is too much.
    EXPECT_TRUE(ageFits(noUpper, "3", 0));
    EXPECT_FALSE(ageFits(noUpper, "4", 1));
    // No age limit without `Te_min`.
    EXPECT_TRUE(ageFits(Limits{"", "5", "", "6", "1"}, "1", 90));

    Limits female{"2", "", "", "", ""};
    EXPECT_TRUE(sexFits(female, "2"));
    EXPECT_FALSE(sexFits(female, "1"));
    EXPECT_FALSE(sexFits(female, ""));   // no sex chosen yet fails
    EXPECT_TRUE(sexFits(Limits{}, ""));
}

// Cases stand in pairs around the ends of the ranges: C97 and C98, D09 and D10, D36 and D37, O84
// and O85. D489 and O849 show that a fourth character does not matter.
TEST(Sections, SwitchedByTheFirstThreeCharacters) {
    struct Case { const char* code; bool onco, delivery, external; };
    for (const Case& c : {Case{"C97", true, false, false}, Case{"C98", false, false, false},
                          Case{"D09", true, false, false}, Case{"D10", false, false, false},
                          Case{"D36", false, false, false}, Case{"D37", true, false, false},
                          Case{"D489", true, false, false}, Case{"O80", false, true, false},
                          Case{"O849", false, true, false}, Case{"O85", false, false, false},
                          Case{"S010", false, false, true}, Case{"T07", false, false, true},
                          Case{"", false, false, false}}) {
        // The code under test sits in the second slot behind a neutral A09, so a check that read
        // only the first diagnosis would fail here.
        Diagnoses d{"A09", c.code, "", ""};
        EXPECT_EQ(oncologySection(d), c.onco) << c.code;
        EXPECT_EQ(deliverySection(d), c.delivery) << c.code;
        EXPECT_EQ(externalCauseSection(d), c.external) << c.code;
    }
}

// One newborn with O84 contradicts a multiple birth, and two or more with a single-birth code
// contradict that code, even when O84 stands beside it. A total of 0 is missing data and 6 is
// refused outright with a Stop icon, although O84 would fit it.
TEST(ValidaRn, TotalsAgainstDeliveryCodes) {
    const std::string multi = "NO coincide con el código CIE de parto múltiple";
    const std::string single = "NO coincide con el código CIE de parto único";
    struct Case { int total; Diagnoses d; std::string part; core::Icon icon; };
    const Case cases[] = {
        {0, {"O80", "", "", ""}, "Falta ingresar el Nro de Recién Nacidos Vivos y/o Muertos. VERIFIQUE", core::Icon::Exclamation},
        {1, {"O84", "", "", ""}, "es: 1, " + multi, core::Icon::Exclamation},
        {1, {"O80", "", "", ""}, "", core::Icon::None},
        {2, {"O84", "", "", ""}, "", core::Icon::None},
        {2, {"O84", "O82", "", ""}, "es: 2, " + single, core::Icon::Exclamation},
        {5, {"O81", "", "", ""}, "es: 5, " + single, core::Icon::Exclamation},
        {6, {"O84", "", "", ""}, "El Nro total de Recién Nacidos (Vivos y Muertos) es: 6. VERIFIQUE", core::Icon::Stop},
    };
    for (const Case& c : cases) {
        auto r = valida_rn(c.total, c.d);
        // An empty part means that no refusal is expected.
        if (c.part.empty()) {
            EXPECT_FALSE(r) << c.total;
            continue;
        }
        // Stops the test here on a missing refusal, since the next lines dereference it.
        ASSERT_TRUE(r) << c.total;
        EXPECT_NE(r->message.find(c.part), std::string::npos) << r->message;
        EXPECT_EQ(r->icon, c.icon);
    }
}

// Leaving the field and saving apply different rules. A DNI of nine digits is refused on leaving,
// which wants exactly eight, but passes the save, which only refuses shorter ones. Type 0 needs no
// number in either.
TEST(FieldChecks, DocumentLengths) {
    struct Case { const char* type; const char* number; const char* leaving; const char* saving; };
    for (const Case& c : {Case{"1", "1234567", "Nro DNI inválido, VERIFIQUE", "Falta ingresar el Nro de DNI. VERIFIQUE"},
                          Case{"1", "12345678", "", ""},
                          Case{"1", "123456789", "Nro DNI inválido, VERIFIQUE", ""},
                          Case{"1", "", "Nro DNI inválido, VERIFIQUE", "Falta ingresar el Nro de DNI. VERIFIQUE"},
                          Case{"2", "12345678", "Nro Carné inválido, VERIFIQUE", "Falta ingresar el Nro de Carné. VERIFIQUE"},
                          Case{"2", "123456789", "", ""},
                          Case{"3", "123456", "Nro Pasaporte inválido, VERIFIQUE", "Falta ingresar el Nro de Pasaporte. VERIFIQUE"},
                          Case{"3", "1234567", "", ""},
                          Case{"0", "", "", ""}}) {
        EXPECT_EQ(documentNumberRefusal(c.type, c.number).value_or(""), c.leaving) << c.type << c.number;
        EXPECT_EQ(documentMinimumRefusal(c.type, c.number), c.saving) << c.type << c.number;
    }
    // The stored document is the type followed by the trimmed number. Type 9 stores the type
    // alone, and type 5 gives an empty result.
    EXPECT_EQ(docIden("1", " 12345678 "), "112345678");
    EXPECT_EQ(docIden("9", "123"), "9");
    EXPECT_EQ(docIden("5", "123"), "");
}

// The maximum itself passes and one more is refused: 120 years, 11 months, 28 days, 23 hours. Type
// 9 has no maximum, so 999 passes.
TEST(FieldChecks, AgeMaximumByType) {
    struct Case { const char* tipo; double edad; const char* msg; };
    for (const Case& c : {Case{"1", 120, ""}, Case{"1", 121, "Nro AÑOS inválido, VERIFIQUE"}, Case{"2", 11, ""},
                          Case{"2", 12, "Nro MESES inválido, VERIFIQUE"}, Case{"3", 28, ""},
                          Case{"3", 29, "Nro DÍAS inválido, VERIFIQUE"}, Case{"4", 23, ""},
                          Case{"4", 24, "Nro HORAS inválido, VERIFIQUE"}, Case{"9", 999, ""}})
        EXPECT_EQ(ageMaximumRefusal(c.tipo, c.edad).value_or(""), c.msg) << c.tipo << " " << c.edad;
}

TEST(FieldChecks, DatesAndStay) {
    const dbf::Date today{2025, 6, 10}, tomorrow{2025, 6, 11}, d1{2025, 6, 1}, d5{2025, 6, 5};
    EXPECT_EQ(admissionDateRefusal(tomorrow, {}, today).value_or(""), "Fecha futura. VERIFIQUE");
    // Today is not a future date, and the empty discharge date is not compared.
    EXPECT_FALSE(admissionDateRefusal(today, {}, today));
    EXPECT_EQ(admissionDateRefusal(d5, d1, today).value_or(""),
              "Fecha Ingreso no puede ser posterior a la fecha de Egreso. VERIFIQUE");
    EXPECT_EQ(dischargeDateRefusal(d1, d5, today).value_or(""),
              "Fecha Egreso no puede ser anterior a la fecha de Ingreso. VERIFIQUE");
    EXPECT_EQ(dischargeDateRefusal(tomorrow, d1, today).value_or(""), "Fecha futura. VERIFIQUE");
    EXPECT_EQ(deliveryDateRefusal(dbf::Date{2025, 5, 30}, d1, d5, today).value_or(""),
              "Fecha de parto no puede ser anterior a la fecha de Ingreso. VERIFIQUE");
    EXPECT_EQ(deliveryDateRefusal(dbf::Date{2025, 6, 6}, d1, d5, today).value_or(""),
              "Fecha de parto no puede ser posterior a la fecha de Egreso. VERIFIQUE");
    // Both ends count: a delivery on the day of discharge is accepted.
    EXPECT_FALSE(deliveryDateRefusal(d5, d1, d5, today));

    // A stay is at least one day, so leaving on the same day and on the next both give 1; 1 to 5
    // June gives 4.
    EXPECT_EQ(stayDays(d1, d1), 1);
    EXPECT_EQ(stayDays(dbf::Date{2025, 5, 31}, d1), 1);
    EXPECT_EQ(stayDays(d1, d5), 4);
    EXPECT_DOUBLE_EQ(ageInDays("3", 0), 0);
    // Any such age in hours has to count as a day for the stay check, since the shortest stay is
    // 1. Years count 365 days here, so two give 730, without the quarter day used for hours.
    EXPECT_DOUBLE_EQ(ageInDays("4", 5), 1);
    EXPECT_DOUBLE_EQ(ageInDays("1", 2), 730);
    EXPECT_DOUBLE_EQ(ageInDays("", 2), 0);
}

}  // namespace
}  // namespace registration
