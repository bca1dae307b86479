/*
 * Runs the code rules one by one on tables of stored and wanted values, then together on a
 * discharge and an emergency, and finally through a real table. The rules change the fields they
 * are given in place, so each case starts from fresh ones. The location rules also need an
 * EstablishmentPlaces, which oneEstablishment fills with two codes. The last test follows the full
 * path: record to fields, rules, fields back to the record, update and a new read.
 */
#include <gtest/gtest.h>

#include "shell/record_rules.h"
#include "shell/tests/maintenance_test_fixture.h"

using namespace shell;

namespace {

dbf::Date d(int y, int m, int day) { return {y, m, day}; }

// The six values are the three parts of e_ubig, then cod_disa, cod_red and cod_mred. The blank in
// " 1" is there to show that parts are joined as stored: "20", " 1" and "07" give "20 107".
EstablishmentPlaces oneEstablishment() {
    EstablishmentPlaces m;
    m.add("0000005678", {"15", "01", "01", "34", "02", "03"});
    m.add("0000005678", {"99", "99", "99", "99", "99", "99"});   // a second row of one code never counts
    m.add("0000009999", {"20", " 1", "07", "05", "00", "00"});
    return m;
}

}  // namespace

TEST(HospitalServiceRemap, OldCodesAndTheAgeRule) {
    struct Case { const char* ups; const char* tipoedad; double edad; const char* want; };
    // The first two rows of cases are plain replacements, matched on the whole text: " 24" with
    // its blank and the already new 240100 stay. Codes 19, 29 and 51 depend on the age. With
    // tipoedad 1, an edad of 18 gives 241800 and 17 gives 242500. With 2, 3 or 4 the result is
    // 242500 even for an edad of 40. With 9 or an empty tipoedad the old code stays.
    const Case cases[] = {
        {"21", "1", 40, "240100"}, {"24", "1", 40, "240600"}, {"17", "1", 40, "250606"},
        {"240100", "1", 40, "240100"}, {"2", "1", 40, "2"}, {" 24", "1", 40, " 24"},
        {"19", "1", 18, "241800"}, {"29", "1", 17, "242500"}, {"51", "2", 40, "242500"},
        {"19", "3", 2, "242500"}, {"19", "4", 5, "242500"}, {"19", "9", 0, "19"}, {"19", "", 30, "19"},
    };
    for (const Case& c : cases) {
        DischargeFields f;
        f.ups = c.ups;
        f.tipoedad = c.tipoedad;
        f.edad = c.edad;
        remapHospitalService(f);
        EXPECT_EQ(f.ups, c.want) << c.ups << " " << c.tipoedad << " " << c.edad;
    }
}

TEST(LocationRefill, FromTheMasterWhenEmptyOrNetworkIsDotZero) {
    struct Case {
        const char* renipress; const char* e_ubig; const char* cod_red; const char* cod_mred;
        const char* wantUbig; const char* wantDisa; const char* wantRed; const char* wantMred;
    };
    // A refill happens when e_ubig is empty or when cod_red or cod_mred is exactly ".0", and it
    // then replaces all four values, even a filled e_ubig: 130101 becomes 150101. The text " .0"
    // does not count. In rows that are not refilled cod_disa stays empty, which shows that the
    // master was not applied in part.
    const Case cases[] = {
        {"0000005678", "", "", "", "150101", "34", "02", "03"},
        {"0000005678", "130101", ".0", "01", "150101", "34", "02", "03"},
        {"0000005678", "130101", "01", ".0", "150101", "34", "02", "03"},
        {"0000005678", "130101", "01", "01", "130101", "", "01", "01"},
        {"0000005678", "130101", " .0", "01", "130101", "", " .0", "01"},
        {"0000001111", "", ".0", ".0", "", "", ".0", ".0"},   // no master row: left alone
        {"0000009999", "", "", "", "20 107", "05", "00", "00"},
    };
    EstablishmentPlaces master = oneEstablishment();
    for (const Case& c : cases) {
        DischargeFields f;
        f.renipress = c.renipress;
        f.e_ubig = c.e_ubig;
        f.cod_red = c.cod_red;
        f.cod_mred = c.cod_mred;
        refillDischargeLocation(f, master);
        EXPECT_EQ(f.e_ubig, c.wantUbig) << c.renipress << "/" << c.e_ubig;
        EXPECT_EQ(f.cod_disa, c.wantDisa);
        EXPECT_EQ(f.cod_red, c.wantRed);
        EXPECT_EQ(f.cod_mred, c.wantMred);
        // The split parts are compared just for the rows that end at 150101; they come from the
        // refill itself, as splitLocations is not called here.
        if (std::string(c.wantUbig) == "150101") {
            EXPECT_EQ(f.e_cdpto, "15");
            EXPECT_EQ(f.e_cprov, "01");
            EXPECT_EQ(f.e_cdist, "01");
        }
    }
    // For an emergency the network code ".0" does not trigger the refill, only an empty e_ubig
    // does. Once it is cleared, the second call replaces ".0" by "02" together with the rest.
    EmergencyFields e;
    e.renipress = "0000005678";
    e.cod_red = ".0";
    e.e_ubig = "130101";
    refillEmergencyLocation(e, master);   // one pass only: rows with a location stay
    EXPECT_EQ(e.cod_red, ".0");
    e.e_ubig.clear();
    refillEmergencyLocation(e, master);
    EXPECT_EQ(e.e_ubig, "150101");
    EXPECT_EQ(e.cod_disa, "34");
    EXPECT_EQ(e.cod_red, "02");
    EXPECT_EQ(e.cod_mred, "03");
}

TEST(FinancierRemap, EveryStepAndTheFinalPadding) {
    // The stored text is matched with its blanks, so "3" and " 3" end differently: the first is an
    // old code and becomes "05", the second is just padded to "03". Padding has to come last. A
    // stored "00" becomes "01", but " 0" is padded to "00" and stays there. For the same reason
    // running the remap twice would change that value again.
    const std::pair<const char*, const char*> cases[] = {
        {"9", "10"}, {"4", "09"}, {"5", "04"}, {"3", "05"}, {"2", "03"}, {"1", "02"}, {"0", "01"},
        {" 4", "09"}, {" 2", "03"}, {" 1", "02"}, {".0", "01"}, {"00", "01"}, {"", "01"},
        {"6", "06"}, {"7", "07"}, {"8", "08"}, {" 3", "03"}, {" 5", "05"}, {" 9", "09"}, {" 0", "00"},
        {"10", "10"}, {"02", "02"}, {"AB", "AB"},
    };
    for (const auto& [stored, want] : cases) {
        std::string v = stored;
        remapFinancier(v);
        EXPECT_EQ(v, want) << "'" << stored << "'";
    }
}

TEST(ConditionRemap, LettersAndEmpty) {
    // Letter case counts, so "v" and "f" stay, while a blank before the V is accepted. An empty
    // condition becomes "1".
    const std::pair<const char*, const char*> cases[] = {
        {"V", "1"}, {" V", "1"}, {"F", "5"}, {"", "1"}, {"v", "v"}, {"f", "f"}, {"3", "3"},
    };
    for (const auto& [stored, want] : cases) {
        std::string v = stored;
        remapCondition(v);
        EXPECT_EQ(v, want) << "'" << stored << "'";
    }
}

TEST(CodeShape, DiagnosesAndProcedures) {
    // Codes are put in upper case, marks are taken out and a code of three characters is filled
    // with X: "a,b+c" becomes ABC and then ABCX. Only the first dot goes, so "R.1.7" gives "R1.7".
    // Some codes have a fixed replacement, such as K359 to K358, so "K35.9" ends as K358. " N180"
    // keeps its blank and does not match the one for N180. "ñ12" must count as three characters,
    // although ñ takes two bytes in UTF-8.
    const std::pair<const char*, const char*> diagnoses[] = {
        {"i48", "I480"}, {"I48", "I480"}, {"R17", "R17X"}, {"A09", "A090"}, {"A09X", "A090"}, {" A09", "A090"},
        {"K85", "K850"}, {"K35.9", "K358"}, {"J1891", "J189"}, {" J1891", "J189"}, {"N180", "N189"},
        {" N180", " N180"}, {"R.1.7", "R1.7"}, {"a,b+c", "ABCX"}, {"I48.", "I480"}, {"j18*", "J18X"},
        {"Z38", "Z38X"}, {"", ""}, {"ab", "AB"}, {"ñ12", "Ñ12X"},
    };
    for (const auto& [stored, want] : diagnoses) {
        // The same code sits in the first and the last slot, so a rule that handled just one end
        // of the array would show.
        std::array<std::string, 4> dx = {stored, "", "", stored};
        std::array<std::string, 4> px = {};
        shapeCodes(dx, px);
        EXPECT_EQ(dx[0], want) << "'" << stored << "'";
        EXPECT_EQ(dx[3], want) << "slot 4, '" << stored << "'";
    }
    std::array<std::string, 4> dx = {};
    // Procedure codes are only put in upper case: "i48" gets no fourth character and "a.1" keeps
    // its dot.
    std::array<std::string, 4> px = {"z012", "i48", "a.1", ""};
    shapeCodes(dx, px);
    EXPECT_EQ(px, (std::array<std::string, 4>{"Z012", "I48", "A.1", ""}));
}

TEST(CodeMoves, IntoEmptySlotsOnlyAndSlotsOneAndTwo) {
    struct Case {
        std::array<const char*, 4> dx; const char* target1; const char* target2;
        std::array<const char*, 4> wantDx; const char* want1; const char* want2; bool allMoved;
    };
    // External causes: target slots are cemorb1 and cemorb2.
    const Case external[] = {
        {{"W19X", "V01X", "W20X", "X59X"}, "", "", {"", "", "W20X", "X59X"}, "W19X", "V01X", true},
        {{"W19X", "A090", "", ""}, "X59X", "", {"W19X", "A090", "", ""}, "X59X", "", false},
        {{"A090", "Y09X", "", ""}, "", "W01X", {"A090", "Y09X", "", ""}, "", "W01X", false},
        {{" W19", "Z38X", "", ""}, "", "", {" W19", "Z38X", "", ""}, "", "", true},
    };
    for (const Case& c : external) {
        DischargeFields f;
        for (int i = 0; i < 4; ++i) f.coddiag[i] = c.dx[i];
        f.cemorb = {c.target1, c.target2};
        EXPECT_EQ(moveExternalCauses(f), c.allMoved) << c.dx[0];
        for (int i = 0; i < 4; ++i) EXPECT_EQ(f.coddiag[i], c.wantDx[i]) << c.dx[0] << " slot " << i;
        EXPECT_EQ(f.cemorb[0], c.want1);
        EXPECT_EQ(f.cemorb[1], c.want2);
    }
    // Same slot rule for the Z codes, with the first two procedure slots as targets. W19X in the
    // second case is no Z code and is left where it is; the false comes from Z38X, whose slot
    // holds 99203.
    const Case zcodes[] = {
        {{"Z38X", "Z00X", "Z01X", ""}, "", "", {"", "", "Z01X", ""}, "Z38X", "Z00X", true},
        {{"Z38X", "W19X", "", ""}, "99203", "", {"Z38X", "W19X", "", ""}, "99203", "", false},
    };
    for (const Case& c : zcodes) {
        std::array<std::string, 4> dx, px;
        for (int i = 0; i < 4; ++i) dx[i] = c.dx[i];
        px = {c.target1, c.target2, "", ""};
        EXPECT_EQ(moveZCodes(dx, px), c.allMoved) << c.dx[0];
        for (int i = 0; i < 4; ++i) EXPECT_EQ(dx[i], c.wantDx[i]);
        EXPECT_EQ(px[0], c.want1);
        EXPECT_EQ(px[1], c.want2);
    }
}

TEST(StayRefill, FromTheDatesAndBack) {
    struct Case { dbf::Date in, out; double stay; dbf::Date wantIn, wantOut; double wantStay; };
    // With both dates the stay is always worked out again: 1 to 4 June gives 3 and replaces the
    // stored 9, the same day counts as 1, and dates in reverse give -3. With one date and a
    // positive stay the other date is derived: 2 March 2016 less 3 days is 28 February, as that
    // year has a 29th. A stay of 0 or below derives nothing.
    const Case cases[] = {
        {d(2016, 6, 1), d(2016, 6, 1), 0, d(2016, 6, 1), d(2016, 6, 1), 1},
        {d(2016, 6, 1), d(2016, 6, 4), 9, d(2016, 6, 1), d(2016, 6, 4), 3},
        {d(2016, 6, 4), d(2016, 6, 1), 0, d(2016, 6, 4), d(2016, 6, 1), -3},
        {{}, d(2016, 3, 2), 3, d(2016, 2, 28), d(2016, 3, 2), 3},
        {d(2016, 2, 28), {}, 2, d(2016, 2, 28), d(2016, 3, 1), 2},
        {{}, d(2016, 3, 2), 0, {}, d(2016, 3, 2), 0},
        {d(2016, 2, 28), {}, -1, d(2016, 2, 28), {}, -1},
        {{}, {}, 5, {}, {}, 5},
    };
    for (const Case& c : cases) {
        // refillStay changes its arguments, so it gets copies and the case keeps its input.
        dbf::Date in = c.in, out = c.out;
        double stay = c.stay;
        refillStay(in, out, stay);
        EXPECT_EQ(in, c.wantIn);
        EXPECT_EQ(out, c.wantOut);
        EXPECT_EQ(stay, c.wantStay);
    }
}

TEST(LocationSplit, CutsBothLocationCodes) {
    struct Case { const char* ubigeo; const char* dpto; const char* prov; const char* dist; };
    // A short code still overwrites the parts it does not reach, so "1501" leaves dist empty. An
    // empty code touches nothing and the old parts stay.
    const Case cases[] = {{"150132", "15", "01", "32"}, {"1501", "15", "01", ""}, {"", "aa", "bb", "cc"}};
    for (const Case& c : cases) {
        DischargeFields f;
        f.ubigeo = f.e_ubig = c.ubigeo;
        f.cdpto = f.e_cdpto = "aa";
        f.cprov = f.e_cprov = "bb";
        f.cdist = f.e_cdist = "cc";
        splitLocations(f);
        EXPECT_EQ(f.cdpto, c.dpto);
        EXPECT_EQ(f.cprov, c.prov);
        EXPECT_EQ(f.cdist, c.dist);
        EXPECT_EQ(f.e_cdpto, c.dpto);
        EXPECT_EQ(f.e_cprov, c.prov);
        EXPECT_EQ(f.e_cdist, c.dist);
    }
}

TEST(EmergencyServiceRemap, ExactCodesOnly) {
    // 19 stays as it is: the age rule of the discharges does not apply to emergencies. 41 and 42
    // both become 230102.
    const std::pair<const char*, const char*> cases[] = {
        {"21", "230101"}, {"41", "230102"}, {"42", "230102"}, {"26", "230112"}, {"19", "19"},
        {"230101", "230101"}, {" 21", " 21"},
    };
    for (const auto& [stored, want] : cases) {
        std::string v = stored;
        remapEmergencyService(v);
        EXPECT_EQ(v, want);
    }
}

TEST(AllRules, InTheirOrderOnBothRecordKinds) {
    EstablishmentPlaces master = oneEstablishment();
    DischargeFields f;
    f.renipress = "0000005678";
    f.ups = "24";
    f.financia = "3";
    f.condicion = "V";
    // Given in lower case and without a fourth character, so the moves can work only if the codes
    // are shaped first: w19 becomes W19X and goes to cemorb1, z38 becomes Z38X.
    f.coddiag = {"w19", "z38", "i48", ""};
    f.cemorb = {"", ""};
    f.fecing = d(2016, 6, 1);
    f.fecegr = d(2016, 6, 1);
    f.ubigeo = "150132";
    EXPECT_TRUE(applyDischargeRules(f, master));
    EXPECT_EQ(f.ups, "240600");
    EXPECT_EQ(f.financia, "05");
    EXPECT_EQ(f.condicion, "1");
    EXPECT_EQ(f.coddiag, (std::array<std::string, 4>{"", "", "I480", ""}));
    EXPECT_EQ(f.cemorb[0], "W19X");
    EXPECT_EQ(f.codcpt[1], "Z38X");   // slot 2 was no external cause, so the Z move takes it
    EXPECT_EQ(f.totalest, 1);
    // e_ubig was empty and comes from the master, while ubigeo keeps its own 150132. The two sets
    // of parts must not be mixed: e_cdist is 01 and cdist is 32.
    EXPECT_EQ(f.e_ubig, "150101");
    EXPECT_EQ(f.e_cdist, "01");
    EXPECT_EQ(f.cdist, "32");

    EmergencyFields e;
    e.renipress = "0000005678";
    e.ups = "21";
    e.coddiag = {"w19", "z38", "", ""};
    e.codcpt = {"", "99203", "", ""};
    // False because Z38X could not move: the second procedure slot holds 99203. The other rules
    // still ran.
    EXPECT_FALSE(applyEmergencyRules(e, master));
    EXPECT_EQ(e.ups, "230101");
    EXPECT_EQ(e.coddiag[0], "W19X");   // no external-cause move for emergencies
    EXPECT_EQ(e.coddiag[1], "Z38X");   // its procedure slot was taken
    EXPECT_EQ(e.e_ubig, "150101");
}

TEST(RuleColumns, ReadAndWriteARecord) {
    maint_test::Root root;
    dbf::Table t = root.table("egresos", maint_test::kEgresos,
                              {{{"ups", "24"}, {"coddiag1", "W19"}, {"fecing", d(2016, 6, 1)}, {"fecegr", d(2016, 6, 3)},
                                {"edad", 40}, {"tipoedad", "1"}}});
    dbf::Record r = t.readAll().at(0);
    DischargeFields f = dischargeFields(r);
    EXPECT_EQ(f.ups, "24");
    EXPECT_EQ(f.edad, 40);
    // The empty EstablishmentPlaces has no row for any code, so the location columns are left
    // alone.
    applyDischargeRules(f, EstablishmentPlaces());
    storeDischargeFields(f, r);
    t.update(r.recno, r);
    dbf::Record back = t.read(r.recno);
    EXPECT_EQ(back.text("ups"), "240600");
    // cemorb1 is five wide, so the four-character code reads back with a blank behind it.
    EXPECT_EQ(back.text("cemorb1"), "W19X ");
    EXPECT_EQ(back.number("totalest"), 2);
    EXPECT_EQ(back.text("financia"), "01");
}
