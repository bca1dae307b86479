// The count rules of the immunisation report as tables of cases: a record (coded age,
// sex, slot images) and the columns it must add to, every other column staying 0; the
// always-0 columns of each set, reached by no record; and the record features.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "reports/immunisation_rules.h"
#include "reports/tests/immunisation_columns.h"

using namespace reports::vaccine;

namespace {

// A slot image: type (1), code (6), marker (3), as `lcodigost` shows it.
Features record(int ledad, const std::vector<std::string>& images, const std::string& sexo = "F") {
    // The copy is padded to exactly six entries of ten blanks, so a case lists only the slots it
    // cares about; entries past the sixth would be dropped. The vector must have its final size
    // before the loop takes views, because growing it later would move the strings that earlier
    // views point into.
    std::vector<std::string> kept = images;
    kept.resize(6, std::string(10, ' '));
    std::array<SlotBytes, 6> slots;
    for (size_t i = 0; i < 6; ++i) {
        // Short images such as "" or "DZ001" are filled out with blanks, so the fixed offsets 0, 1
        // and 7 exist in each one. In "DZ2511 2  " they give type "D", code "Z2511 " and marker "2
        // ". An image must put its marker at offset 7 itself, since padding only adds at the end.
        kept[i].resize(10, ' ');
        slots[i] = {std::string_view(kept[i]).substr(0, 1), std::string_view(kept[i]).substr(1, 6),
                    std::string_view(kept[i]).substr(7, 3)};
    }
    // The views in `slots` refer to the local `kept`, so they are valid only until this function
    // returns.
    return features(slots, ledad, sexo);
}

// One row of a rule table. The last two members have defaults, so most rows stop after `adds`; a
// row that sets `end` must also spell out `sexo`, as the cut-off rows do with "F". Ages are coded:
// 1 is day 1, 15 falls in days 2-28, 52 is two months and 101 is one year.
struct Case {
    const char* what;
    int ledad;
    std::vector<std::string> slots;
    std::map<int, int64_t> adds;   // column -> hits; every other column 0
    std::string sexo = "F";
    dbf::Date end{2013, 12, 31};
};

// Runs each row on its own, with a fresh counter for its period end, and names the row in the
// failure message so that one failing row does not hide the rest.
void check(const RuleSet& set, const std::vector<Case>& cases, const dbf::Date& defaultEnd) {
    for (const Case& c : cases) {
        // The member default 2013-12-31 doubles as "no date given" and is swapped for the default
        // of the set under test. A row can therefore not ask for that very day in a set whose
        // default is another date: with 2014-12-31 as default it would silently run with the 2014
        // date.
        const dbf::Date end = c.end.year == 2013 && c.end.month == 12 && c.end.day == 31 ? defaultEnd : c.end;
        const std::vector<int64_t> hits = Counting(set, end).hits(record(c.ledad, c.slots, c.sexo));
        std::map<int, int64_t> got;
        // Hits are indexed from 0 and columns numbered from 1, so hits[44] is column 45. Zeros are
        // left out, which means `adds` must not list a column with 0 either.
        for (size_t i = 0; i < hits.size(); ++i)
            if (hits[i]) got[static_cast<int>(i + 1)] = hits[i];
        // Comparing whole maps fails on a missing column, a wrong count and an unexpected extra
        // column alike.
        EXPECT_EQ(got, c.adds) << c.what;
    }
}

TEST(ImmunisationRules, upTo2013) {
    // Rows often come in near pairs that differ in one thing, to pin a boundary: 90585 with D1
    // adds nothing at age 1 but adds to column 2 at age 15. An expected 2 means two slots each hit
    // the same column, as 90712 and Z240 do for column 45. The 90744 rows vary the period end: a
    // blank marker goes to column 5 before the cut-off, to column 4 after it, and to both when the
    // period ends on that day, so both bounds include it.
    const std::vector<Case> cases = {
        {"90712 and Z240 dose 1 at one year", 101, {"P90712 1  ", "DZ240  1  "}, {{45, 2}}},
        {"a Z2061 slot of any type stops them", 101, {"P90712 1  ", "DZ240  1  ", "PZ2061    "}, {}},
        {"90713 dose 2 with R Z2061 blank", 53, {"D90713 2  ", "RZ2061    "}, {{29, 1}}},
        {"with D Z2061 in neither", 53, {"D90713 2  ", "DZ2061    "}, {}},
        {"Z232 of type P counts nowhere", 1, {"PZ232     "}, {}},
        {"90585 of type R counts", 1, {"R90585    "}, {{1, 1}}},
        {"day 1: blank 90585", 1, {"D90585    "}, {{1, 1}}},
        {"day 1: 90585 marker 1", 1, {"D90585 1  "}, {{1, 1}}},
        {"day 1: 90585 D1 nowhere", 1, {"D90585 D1 "}, {}},
        {"days 2-28 take D1", 15, {"D90585 D1 "}, {{2, 1}}},
        {"two months: 90585 and 90713", 52, {"D90585 1  ", "D90713 1  "}, {{3, 1}, {7, 1}}},
        {"90585 dose 1 at two years without CE", 102, {"D90585 1  "}, {}},
        {"90585 dose 1 at two years with CE elsewhere", 102, {"D90585 1  ", "DZ001  CE "}, {{82, 1}}},
        {"90707 blank at one year", 101, {"D90707    "}, {{32, 1}}},
        {"90707 DA at one year", 101, {"D90707 DA "}, {{38, 1}}},
        {"90707 DA and Z274 BDA at four years", 104, {"D90707 DA ", "DZ274  BDA"}, {{135, 2}}},
        {"90669 blank at two years", 102, {"D90669    "}, {{61, 1}}},
        {"90669 blank at one year nowhere", 101, {"D90669    "}, {}},
        {"Z2511 dose 2 at one year nowhere", 101, {"DZ2511 2  "}, {}},
        {"Z2511 dose 2 at 7 months", 58, {"DZ2511 2  "}, {{27, 1}}},
        {"90681 dose 1 at 6 months", 56, {"D90681 1  "}, {{22, 1}}},
        {"90681 dose 1 at 7 months nowhere", 57, {"D90681 1  "}, {}},
        {"five years counts nowhere", 105, {"D90713 1  ", "D90585 1  "}, {}},
        {"one month only in co003", 51, {"D90585 1  ", "D90713 1  ", "D90723 1  "}, {{3, 1}}},
        {"no counted code", 52, {"DA09X     "}, {}},
        {"third dose of 90712 at 3 years", 103, {"D90712 3  "}, {{95, 1}}},
        {"day 1 90744 blank, period after the cut-off", 1, {"D90744    "}, {{4, 1}}, "F", {2013, 10, 31}},
        {"day 1 90744 blank, period before the cut-off", 1, {"D90744    "}, {{5, 1}}, "F", {2013, 8, 31}},
        {"day 1 90744 blank, period ending on the cut-off", 1, {"D90744    "}, {{4, 1}, {5, 1}}, "F", kCutoff},
        {"day 1 90744 blank, an earlier year", 1, {"D90744    "}, {{5, 1}}, "F", {2012, 12, 31}},
        {"day 1 90744 marker 1 and Z246 blank", 1, {"D90744 1  ", "DZ246     "}, {{5, 2}}},
    };
    check(upTo2013(), cases, {2013, 12, 31});
}

TEST(ImmunisationRules, from2014) {
    // These rows also show conditions that look beyond the counted slot. A G in another slot moves
    // Z2781 for a woman of 45 from column 143 to 146, and a DU of 90657 at 30 needs ST somewhere
    // in the record. One slot may satisfy several rules: with ST and a comorbidity that DU adds to
    // both 167 and 172. An unknown sex matches neither side of the sex-bound rules shown.
    const std::vector<Case> cases = {
        {"90723 and Z276 dose 1 at 5 months", 55, {"D90723 1  ", "DZ276  1  "}, {{12, 2}}},
        {"the same of type P and R", 55, {"P90723 1  ", "RZ276  1  "}, {}},
        {"90712 and Z240 DA at two years, one hit", 102, {"D90712 DA ", "DZ240  DA "}, {{122, 1}}},
        {"day 1 blank 90585", 1, {"D90585    "}, {{1, 1}}},
        {"day 1 90585 marker 1 nowhere", 1, {"D90585 1  "}, {}},
        {"days 2-28 90585 marker 1", 20, {"D90585 1  "}, {{2, 1}}},
        {"days 2-28 blank 90585 nowhere", 20, {"D90585    "}, {}},
        {"day 1 blank 90744", 1, {"D90744    "}, {{4, 1}}},
        {"day 1 90744 marker 1", 1, {"D90744 1  "}, {{5, 1}}},
        {"day 1 blank Z246 nowhere", 1, {"DZ246     "}, {}},
        {"90713 dose 1 without Z2061", 55, {"D90713 1  "}, {{6, 1}}},
        {"with R Z2061 any marker", 55, {"D90713 1  ", "RZ2061 D1 "}, {{27, 1}}},
        {"with D Z2061 in neither", 55, {"D90713 1  ", "DZ2061    "}, {}},
        {"90712 DA at one year", 101, {"D90712 DA "}, {{40, 1}}},
        {"Z240 DA at one year nowhere", 101, {"DZ240  DA "}, {}},
        {"90657 dose 2 at one year", 101, {"D90657 2  "}, {{33, 1}}},
        {"Z2511 dose 2 at one year nowhere", 101, {"DZ2511 2  "}, {}},
        {"90707 and Z274 dose 1 at one year", 101, {"D90707 1  ", "DZ274  1  "}, {{31, 2}}},
        {"a woman of 45 with G", 145, {"DZ2781 1  ", "DZ001  G  "}, {{146, 1}}, "F"},
        {"a woman of 45 without G", 145, {"DZ2781 1  "}, {{143, 1}}, "F"},
        {"a woman of 55 nowhere", 155, {"DZ2781 1  "}, {}, "F"},
        {"a man of 55", 155, {"DZ2781 1  "}, {{158, 1}}, "M"},
        {"a man of 60", 160, {"DZ2781 1  "}, {{161, 1}}, "M"},
        {"no sex", 145, {"DZ2781 1  "}, {}, " "},
        {"90657 blank at 70", 170, {"D90657    "}, {{169, 1}}},
        {"90657 blank at 40 not comorbid", 140, {"D90657    "}, {}},
        {"90657 blank at 40 comorbid", 140, {"D90657    ", "DE119     "}, {{167, 1}}},
        {"90657 DU at 30 with ST elsewhere", 130, {"D90657 DU ", "DZ001  ST "}, {{172, 1}}},
        {"90657 DU at 30 with ST, comorbid", 130, {"D90657 DU ", "DZ001  ST ", "RI10X     "}, {{167, 1}, {172, 1}}},
        {"90657 D1 at 30 with ST", 130, {"D90657 D1 ", "DZ001  ST "}, {}},
        {"90708 ST at 25", 125, {"D90708 ST "}, {{175, 1}, {177, 1}}},
        {"90708 blank at 25 with ST elsewhere", 125, {"D90708    ", "DZ001  ST "}, {{175, 1}}},
        {"90744 dose 1 at 20 with ST", 120, {"D90744 1  ", "DZ001  ST "}, {{189, 1}, {195, 1}}},
        {"90744 dose 1 at 20 with HSH", 120, {"D90744 1  ", "DZ001  HSH"}, {{189, 1}, {198, 1}}},
        {"90717 and Z243 blank at 8", 108, {"D90717    ", "DZ243     "}, {{201, 2}}},
        {"90701 and Z271 DA at four", 104, {"D90701 DA ", "DZ271  DA "}, {{121, 2}}},
    };
    check(from2014(), cases, {2014, 12, 31});
}

TEST(ImmunisationRules, olderFrom2014) {
    // Several rows repeat a record of the previous table with another result, to keep the two sets
    // apart: R Z2061 with marker D1 led to column 27 there and leads nowhere here, while 90701 and
    // Z271 DA at four move from column 121 to 120. Records that would count past column 122 must
    // add nothing.
    const std::vector<Case> cases = {
        {"R Z2061 with D1 satisfies no side condition", 55, {"D90713 1  ", "RZ2061 D1 "}, {}},
        {"R Z2061 blank", 55, {"D90713 1  ", "RZ2061    "}, {{27, 1}}},
        {"90712 DA at four", 104, {"D90712 DA "}, {{121, 1}}},
        {"90712 DA and BDA at four, one hit", 104, {"D90712 DA ", "D90712 BDA"}, {{121, 1}}},
        {"Z240 DA at four nowhere", 104, {"DZ240  DA "}, {}},
        {"90701 and Z271 DA at four", 104, {"D90701 DA ", "DZ271  DA "}, {{120, 2}}},
        {"Z276 alone at 5 months", 55, {"DZ276  1  "}, {{12, 1}}},
        {"no column past 122", 145, {"DZ2781 1  "}, {}, "F"},
        {"90712 DA at two years nowhere", 102, {"D90712 DA "}, {}},
    };
    check(olderFrom2014(), cases, {2014, 12, 31});
}

// Every combination of ages, vaccine codes, markers and the rest of the record: the
// columns it reaches are all but the always-0 ones.
std::set<int> reached(const RuleSet& set, const dbf::Date& end) {
    // Set and period end stay the same for the whole sweep, so one counter serves all 145,728
    // records (22 ages, 24 codes, 23 markers, 6 companions, 2 sexes).
    const Counting counting(set, end);
    // The ages must include at least one from each age band that a rule uses. A rule given a new
    // band outside this list leaves its column unreached and fails the test, although the rule
    // itself may be right; the same goes for new codes and markers below.
    const std::vector<int> ages = {1, 2, 15, 29, 51, 52, 55, 57, 60, 101, 102, 103, 104, 106, 110, 113, 120, 135,
                                   145, 155, 162, 170};
    const std::vector<std::string> codes = {"90585", "Z232", "90744", "Z246", "90713", "Z240", "90712", "90723",
                                            "Z276", "Z2781", "Z251", "90669", "Z238", "90681", "Z268", "90657",
                                            "Z2511", "90707", "Z274", "Z243", "Z271", "90717", "90701", "90708"};
    const std::vector<std::string> markers = {"", "1", "2", "3", "D1", "D2", "D3", "DU", "DA", "DDA", "B1", "B2",
                                              "B3", "BU", "BDA", "G", "P", "ST", "AER", "TER", "FRO", "RSA", "OTR"};
    // Companion slots supply what some rules ask of the rest of the record: a comorbidity, a Z2061
    // of type R with or without a marker, or a marker such as ST or HSH in another slot. With at
    // most four here plus the tested slot, a record stays within the six that `record` keeps.
    const std::vector<std::vector<std::string>> rest = {
        {}, {"DZ001  G  ", "DE119     ", "RZ2061    ", "DZ001  CE "}, {"DZ001  ST ", "RZ2061 D1 "},
        {"DZ001  HSH"}, {"DZ001  AER", "DZ001  TER", "DZ001  FRO"}, {"DZ001  RSA", "DZ001  OTR", "DZ001  P  "}};
    std::set<int> out;
    for (int age : ages)
        for (const std::string& code : codes)
            for (const std::string& m : markers)
                for (const auto& others : rest)
                    for (const char* sexo : {"F", "M"}) {
                        std::string slot = "D" + code;
                        // Padding to seven characters puts the marker at its fixed place whatever
                        // the code's length: "DZ232" becomes "DZ232  " before "DU" is added.
                        // `record` fills the remaining blanks.
                        slot.resize(7, ' ');
                        slot += m;
                        std::vector<std::string> images = {slot};
                        images.insert(images.end(), others.begin(), others.end());
                        const std::vector<int64_t> hits = counting.hits(record(age, images, sexo));
                        for (size_t i = 0; i < hits.size(); ++i)
                            if (hits[i]) out.insert(static_cast<int>(i + 1));
                    }
    return out;
}

TEST(ImmunisationRules, everyColumnButTheAlwaysZeroOnesIsReached) {
    using namespace reports::test;
    // Equality works both ways: a column listed as silent must not be reached, and each other
    // column must be. That leaves 118 of 135 columns here, 193 of 204 and 111 of 122 in the next
    // two checks.
    EXPECT_EQ(reached(upTo2013(), {2013, 12, 31}), countingColumns(135, kSilentUpTo2013));
    EXPECT_EQ(reached(from2014(), {2014, 12, 31}), countingColumns(204, kSilentFrom2014));
    EXPECT_EQ(reached(olderFrom2014(), {2014, 12, 31}), countingColumns(122, kSilentOlderFrom2014));
}

TEST(ImmunisationRules, recordFeatures) {
    // The empty strings hold places three to five open, so the last image lands in the sixth slot
    // and the joined texts below show blanks between separators instead of closing the gap.
    const Features f = record(52, {"D90585 1  ", "PC50      ", "", "", "", "RZ2061 D1 "}, "M");
    EXPECT_EQ(f.lcodigost(), "D90585 1  ;PC50      ;          ;          ;          ;RZ2061 D1 ");
    EXPECT_EQ(f.ncodigost(), "90585 1  ;C50      ;         ;         ;         ;Z2061 D1 ");
    EXPECT_EQ(f.llabconft(), "1  ;   ;   ;   ;   ;D1 ");
    EXPECT_EQ(f.ledad, 52);
    EXPECT_EQ(f.lsexo, 'M');
    // Markers are gathered as a set over all six slots: the four blank ones count once, and the
    // type of a slot plays no part.
    EXPECT_EQ(f.present(), labs({L1, Blank, D1}));
    // An unlisted marker, XYZ, is reported as Other rather than dropped. Blank appears although
    // none was written, because the three padded slots contribute it.
    EXPECT_EQ(record(120, {"D90744 1  ", "PZ001  HSH", "DZ001  XYZ"}).present(), labs({L1, HSH, Other, Blank}));
    struct Comorb {
        const char* slot;
        bool comorbid;
    };
    // The pairs fix how codes are matched: K769 counts but K76 does not, so that entry needs its
    // fourth character, while J6 is enough with two. Types D and R count; the same C50 with type P
    // does not.
    for (const Comorb& c : {Comorb{"DC50      ", true}, Comorb{"PC50      ", false}, Comorb{"RK769     ", true},
                            Comorb{"RK76      ", false}, Comorb{"DI694     ", true}, Comorb{"DE119     ", true},
                            Comorb{"DJ6       ", true}, Comorb{"DZ001     ", false}})
        EXPECT_EQ(record(140, {c.slot}).lcomorb(), c.comorbid) << c.slot;
    // Codes are passed in their six-character, blank-padded form, and a code shifted by a leading
    // blank is not recognised.
    EXPECT_TRUE(copiedCode("Z244  "));
    EXPECT_TRUE(copiedCode("Z276  "));
    EXPECT_FALSE(copiedCode("Z2061 "));
    EXPECT_FALSE(copiedCode(" 90585"));
}

// The six slots as the attention table stores them, one after the other, read as the
// same slots given one by one: the same features and the same hits in every set.
TEST(ImmunisationRules, storedSlotsReadAsSlotBySlot) {
    // The layouts matter as much as the codes: one record leaves a gap before its last slot, and
    // another has its only code in the sixth, so a wrong offset in the stored form would show up.
    const std::vector<std::vector<std::string>> records = {
        {"D90585 1  ", "PC50      ", "", "", "", "RZ2061 D1 "},
        {"D90657 DU ", "DZ001  ST ", "RI10X     "},
        {"D90712 DA ", "DZ240  DA ", "D90712 BDA"},
        {"DZ2781 1  ", "DZ001  G  ", "DE119     "},
        {"D90713 1  ", "RZ2061    ", "DZ001  CE "},
        {"D90744 1  ", "DZ001  HSH"},
        {"", "", "", "", "", "D90708 ST "},
        {"DA09X     "},
    };
    for (const RuleSet* set : {&upTo2013(), &from2014(), &olderFrom2014()}) {
        // The 2014 date is used even for the set up to 2013, since only agreement between the two
        // readings is checked, not particular columns.
        const Counting counting(*set, {2014, 12, 31});
        for (const std::vector<std::string>& images : records) {
            std::string stored;
            for (size_t i = 0; i < 6; ++i) {
                std::string slot = i < images.size() ? images[i] : "";
                // Each slot, absent ones included, takes exactly ten characters, so slot i begins
                // at 10 * i and the text is 60 long. The call below passes a bare pointer without
                // a length, so none of this padding may be skipped.
                slot.resize(10, ' ');
                stored += slot;
            }
            for (int age : {1, 55, 101, 104, 120, 130, 145}) {
                // Both readings get the same age and sex, so any difference can come only from how
                // the slots were split.
                const Features bySlot = record(age, images, "F"), asStored = features(stored.data(), age, "F");
                EXPECT_EQ(asStored.lcodigost(), bySlot.lcodigost());
                EXPECT_EQ(asStored.ncodigost(), bySlot.ncodigost());
                EXPECT_EQ(asStored.codes, bySlot.codes);
                EXPECT_EQ(asStored.present(), bySlot.present());
                EXPECT_EQ(asStored.lcomorb(), bySlot.lcomorb());
                // The features are compared first, so that a failure here with those passing
                // points to something the counting uses beyond them. Whole hit vectors are
                // compared, zeros included.
                EXPECT_EQ(counting.hits(asStored), counting.hits(bySlot)) << stored << " at " << age;
            }
        }
    }
}

}  // namespace

namespace {

// The number of tests of a set: one per code of a rule, one for a rule of either code.
int tests(const RuleSet& set) {
    int n = 0;
    // A rule with two codes adds 2, or 1 when `either` is set, because its codes are then tested
    // together.
    for (const Rule& r : set.rules) n += r.either ? 1 : static_cast<int>(r.codes.size());
    return n;
}

TEST(ImmunisationRules, testsPerSet) {
    // These totals pin the size of each set. Adding or removing a code, or turning a two-code rule
    // into an `either` one, changes the number even if no case above notices, so a deliberate rule
    // change must update it here.
    EXPECT_EQ(tests(upTo2013()), 191);
    EXPECT_EQ(tests(from2014()), 285);
    EXPECT_EQ(tests(olderFrom2014()), 172);
}

}  // namespace
