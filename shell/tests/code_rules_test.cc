/*
 * Checks the rules that rewrite stored codes: ordered tables of old and new codes run by `remap`,
 * padding of short codes, a service chosen by age, and the clean-up of diagnosis slots. The
 * functions change their argument in place, so the tests first copy a stored value into a string
 * or a vector and then compare that copy with the wanted value.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/code_rules.h"

using namespace shell::codes;

namespace {

// Takes the value by copy because `remap` rewrites its argument. The result of `remap` is dropped
// here and checked in the sequential test.
std::string remapped(std::string v, std::span<const Remap> rows, Compare how) {
    remap(v, rows, how);
    return v;
}

}  // namespace

TEST(CodeTables, RowsRunInTheirOrderAndComparedAsAsked) {
    struct Case {
        std::span<const Remap> rows;
        Compare how;
        const char *stored, *want;
    };
    // Where stored and wanted are equal, the case guards against a rewrite too many: "240100" is
    // already a new code and must survive another pass, and "10" must stay although "9" becomes
    // "10".
    const Case cases[] = {
        // A prefix never matches, and a code written by one row is no old code of a later one.
        {kHospitalServices, Compare::Stored, "21", "240100"},
        {kHospitalServices, Compare::Stored, "240100", "240100"},
        {kHospitalServices, Compare::Stored, " 21", " 21"},
        {kEmergencyServices, Compare::Stored, "14", "230111"},
        {kEmergencyServices, Compare::Stored, "23", "23"},
        // The same financier rows, trimmed for the migration and as stored for the maintenance.
        {kFinanciers, Compare::Trimmed, " 1", "02"},
        {kFinanciers, Compare::Stored, " 1", " 1"},
        {kFinanciers, Compare::Trimmed, "9", "10"},
        {kFinanciers, Compare::Trimmed, "10", "10"},
        {kFinanciers, Compare::Trimmed, "5", "04"},
        {kFinancierStrays, Compare::Stored, "", "01"},
        {kConditionLetters, Compare::Trimmed, " F", "5"},
        {kConditionLetters, Compare::Trimmed, "v", "v"},
        {kEmergencyConditions, Compare::Trimmed, "2", "5"},
        {kEmergencyConditions, Compare::Trimmed, "1", "1"},
        // Motives: "01" becomes "04" and no later row takes it again; "03" ends as "01".
        {kMotives, Compare::Stored, "01", "04"},
        {kMotives, Compare::Stored, "02", "03"},
        {kMotives, Compare::Stored, "03", "01"},
        {kMotives, Compare::Stored, "04", "08"},
        {kMotives, Compare::Stored, "05", "10"},
        {kMotives, Compare::Stored, "06", "11"},
        {kMotives, Compare::Stored, "07", "07"},
        {kMotives, Compare::Stored, "09", "00"},
        {kDestinations, Compare::Stored, "04", "03"},
        {kDestinations, Compare::Stored, "03", "03"},
        {kDestinations, Compare::Stored, "06", "05"},
        {kTrimmedDiagnosisFixes, Compare::Trimmed, " J1891", "J189"},
        {kStoredDiagnosisFixes, Compare::Stored, " N180", " N180"},
        {kStoredDiagnosisFixes, Compare::Stored, "A09", "A090"},
    };
    // The quotes in the message make an empty value or a leading blank visible.
    for (const Case& c : cases)
        EXPECT_EQ(remapped(c.stored, c.rows, c.how), c.want) << "'" << c.stored << "'";
}

TEST(CodeTables, ASequentialTableChangesAValueAgainOnlyByALaterRow) {
    // Row order decides the result: "1" becomes "2" in the first row and "3" in the second. "0"
    // becomes "1" only in the last row, when the row for "1" has already passed, so it stays "1".
    const Remap chain[] = {{"1", "2"}, {"2", "3"}, {"0", "1"}};
    EXPECT_EQ(remapped("1", chain, Compare::Stored), "3");
    EXPECT_EQ(remapped("0", chain, Compare::Stored), "1");
    std::string v = "9";
    // No row has "9" as its old code, so the call must report that nothing changed.
    EXPECT_FALSE(remap(v, chain, Compare::Stored));
}

TEST(CodeSteps, PaddingAndAgeRule) {
    // The two padding rules differ on empty input: "" becomes "0" here and "00" in the list below.
    // In both, a leading blank does not count as a digit, so " 3" gives "03".
    const std::pair<const char*, const char*> financiers[] = {{"1", "01"}, {"", "0"}, {" 3", "03"}, {"10", "10"}};
    for (const auto& [stored, want] : financiers) {
        std::string v = stored;
        padFinancier(v);
        EXPECT_EQ(v, want) << "'" << stored << "'";
    }
    const std::pair<const char*, const char*> twoDigits[] = {{"1", "01"}, {"", "00"}, {" 9", "09"}, {"12", "12"}};
    for (const auto& [stored, want] : twoDigits) {
        std::string v = stored;
        padTwoDigits(v);
        EXPECT_EQ(v, want) << "'" << stored << "'";
    }
    struct Age { const char* ups; const char* tipo; double edad; const char* want; };
    // The age limit lies at 18: service 19 of type 1 gives 241800 at 18 and 242500 at 17. The
    // cases with "51" and "18" must come back untouched.
    for (const Age& a : {Age{"19", "1", 18, "241800"}, Age{"19", "1", 17, "242500"}, Age{"29", "2", 3, "242500"},
                         Age{"51", "9", 40, "51"}, Age{"18", "1", 40, "18"}}) {
        std::string v = a.ups;
        hospitalServiceByAge(v, a.tipo, a.edad);
        EXPECT_EQ(v, a.want) << a.ups << " " << a.tipo << " " << a.edad;
    }
}

TEST(CodeSteps, ShapeStepsOverTheSlotsTheyAreGiven) {
    std::vector<std::string> slots = {"j18.9", "k35.9", "n18.0", "w19"};
    // The span covers two of the four slots. "n18.0" and "w19" keep their small letters, and the
    // first its dot, which shows that the steps stay inside the span.
    std::span<std::string> firstTwo(slots.data(), 2);
    // "j18.9" becomes "J18.9" and then "J189"; the last two steps therefore see codes without a
    // dot.
    upperCase(firstTwo);
    removeStrayCharacters(firstTwo);
    completeThreeCharacters(firstTwo);
    fixDiagnoses(firstTwo);
    EXPECT_EQ(slots, (std::vector<std::string>{"J189", "K358", "n18.0", "w19"}));
    std::vector<std::string> codes = {"i.1.0", "a09"};
    removeStrayCharacters(codes);
    EXPECT_EQ(codes[0], "i1.0");   // one occurrence of each character, a second one stays
}

TEST(CodeSteps, OutpatientCorrectionsAddTwoRowsToTheSecondGroup) {
    // "A09.X" and "A09X" must meet in the same "A090". "J1891" stays here, although
    // `kTrimmedDiagnosisFixes` turns it into "J189" in the first test.
    const std::pair<const char*, const char*> cases[] = {
        {"A09.X", "A090"}, {"J05.0", "J050"}, {"A09X", "A090"}, {"R17", "R17X"}, {"R51", "R51X"},
        {"J1891", "J1891"},   // the first group is not among them
        {"J050", "J050"},     {"", ""},
    };
    for (const auto& [stored, want] : cases) {
        std::vector<std::string> slot = {stored};
        fixOutpatientDiagnoses(slot);
        EXPECT_EQ(slot[0], want) << stored;
    }
}
