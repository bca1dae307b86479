// Generated records checked against the catalogues, the way the entry forms, their
// saves and the quality control judge a record.
#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <set>
#include <stdexcept>

#include "tools/demo/attentions.h"
#include "tools/demo/builder.h"
#include "tools/demo/generator.h"
#include "tools/tests/helpers.h"

namespace demo {
namespace {

using test::load;
using test::num;
using test::txt;

// The generated year is fixed and already past, so the refusal of a future year can't make these
// runs fail.
constexpr int kYear = 2024;

// Age in hours as the code checks compute it.
double hours(const std::string& type, double n) {
    // A year counts as 365.25 days of 24 hours and a month as a twelfth of that, so 2 years give
    // 17532 hours and 2 months give 1461. An unknown type counts as 0 hours.
    if (type == "1") return n * 8766;
    if (type == "2") return n * 730.5;
    if (type == "3") return n * 24;
    if (type == "4") return n;
    return 0;
}

// Tells whether a catalogue row accepts the patient. A blank sexo in the row admits both sexes,
// and a blank Te_min means no age limits. That case returns early because std::stod throws on
// empty text. Limits are compared in hours, both ends included: a row from 1 month to 5 years
// spans 730.5 to 43830, so a patient of 5 years passes, while one of 6 years (52596) or of 20 days
// (480) does not.
bool admits(const dbf::Record& row, const std::string& sexo, const std::string& type, int age) {
    std::string limit = txt(row, "sexo");
    if (!limit.empty() && limit != sexo) return false;
    if (txt(row, "Te_min").empty()) return true;
    double h = hours(type, age);
    return h >= hours(txt(row, "Te_min"), std::stod(txt(row, "E_min"))) &&
           h <= hours(txt(row, "Te_max"), std::stod(txt(row, "E_max")));
}

// Julian day numbers turn date differences into plain subtraction, correct across month and year
// ends.
int64_t days(const dbf::Record& r, const char* column) { return r[column].date().julianDay(); }

// Turns "HH:MM" into minutes since midnight, so "13:05" gives 785. A wrong length, a missing
// colon, or a value such as "24:00" gives -1, which callers can tell from midnight's 0.
int minutes(const std::string& hhmm) {
    if (hhmm.size() != 5 || hhmm[2] != ':') return -1;
    int h = std::stoi(hhmm.substr(0, 2)), m = std::stoi(hhmm.substr(3));
    return h < 24 && m < 60 ? h * 60 + m : -1;
}

// Compares only the first three characters, as text. This orders codes properly because a category
// is one letter and two digits, and it lets a longer code such as "O841" fall in O84 to O84. An
// empty code is in no range.
bool inRange(const std::string& code, const char* lo, const char* hi) {
    std::string c = code.substr(0, 3);
    return !code.empty() && c >= lo && c <= hi;
}

// The demo root and its generated records are costly to make, so they are built once and shared by
// the tests of this fixture, which only read them.
class Generated : public ::testing::Test {
protected:
    // Runs once before the first test. The order matters: the root must exist before records are
    // generated into it, and both generators must finish before the records are loaded. Two runs
    // of 1500 give the 3000 records each test expects.
    static void SetUpTestSuite() {
        root_ = new test::ScratchDir("gen");
        buildDemoRoot(root_->str());
        std::string data = root_->str() + "/Data";
        {
            // The inner block ends this handle's life before load opens the same file again below.
            dbf::Table t = dbf::Table::open(data + "/egresos.dbf", dbf::Access::Shared);
            generateDischarges(t, data, 1500, kYear, 11);
            // A second run with the same seed must still find fresh keys.
            generateDischarges(t, data, 1500, kYear, 11);
        }
        {
            dbf::Table t = dbf::Table::open(data + "/emergencias.dbf", dbf::Access::Shared);
            // The repeated seed puts emergencies to the same test as discharges: the second run
            // must avoid the keys the first one stored.
            generateEmergencies(t, data, 1500, kYear, 11);
            generateEmergencies(t, data, 1500, kYear, 11);
        }
        c_ = new Catalogues;
        // Codes pass through txt before they become keys, so trailing blanks can't make a lookup
        // miss. The checks read record columns through txt as well.
        for (auto& r : load(data, "cie10")) c_->cie[txt(r, "codigo")] = r;
        for (auto& r : load(data, "ups")) c_->ups[txt(r, "codups")] = r;
        for (auto& r : load(data, "kabmesta")) c_->estab[txt(r, "estcests")] = r;
        // Code and establishment are joined in one key, so a physician counts only for an
        // establishment where the staff table lists them.
        for (auto& r : load(data, "medicos")) c_->staff.insert(txt(r, "codpsal") + "|" + txt(r, "cod_2000"));
        for (auto& r : load(data, "dist")) c_->districts.insert(txt(r, "ubigeo"));
        for (auto& r : load(data, "etnias")) c_->ethnicities.insert(txt(r, "codetni"));
        // Only active rows enter the set, so a record that uses a retired financier fails its
        // lookup. Motives, destinations and oncology codes are filtered in the same way.
        for (auto& r : load(data, "financia"))
            if (num(r, "estado") == 1) c_->financiers.insert(txt(r, "financia"));
        for (auto& r : load(data, "tipodoc")) c_->docTypes.insert(txt(r, "cod_doc"));
        for (auto& r : load(data, "cond_egre")) c_->conditions.insert(txt(r, "cod_cond"));
        for (auto& r : load(data, "motivos"))
            if (txt(r, "ma_estado") == "1") c_->motives.insert(txt(r, "ma_codigo"));
        for (auto& r : load(data, "destinos"))
            if (txt(r, "de_estado") == "1") c_->destinations.insert(txt(r, "de_codigo"));
        for (auto& r : load(data, "prioridad")) c_->priorities.insert(txt(r, "prioridad"));
        for (auto& r : load(data, "form_ing")) c_->arrivals.insert(txt(r, "form_ing"));
        // Grouping by grupo keeps a code valid in one group from passing as a value of another.
        for (auto& r : load(data, "oncologico"))
            if (txt(r, "estado") == "A") c_->oncology[txt(r, "grupo")].insert(txt(r, "codigo"));
        discharges_ = new std::vector<dbf::Record>(load(data, "egresos"));
        emergencies_ = new std::vector<dbf::Record>(load(data, "emergencias"));
    }
    // Deleting root_ also removes the scratch folder from disk, through the destructor of
    // ScratchDir.
    static void TearDownTestSuite() {
        delete discharges_;
        delete emergencies_;
        delete c_;
        delete root_;
    }

    // Maps keep the whole row where a check needs more of its columns, such as age limits or the
    // parts of the location code. Sets serve where being listed is enough.
    struct Catalogues {
        std::map<std::string, dbf::Record> cie, ups, estab;
        std::set<std::string> staff, districts, ethnicities, financiers, docTypes, conditions;
        std::set<std::string> motives, destinations, priorities, arrivals;
        std::map<std::string, std::set<std::string>> oncology;
    };

    // A CIE-10 code of the given kinds, active and admitting the patient.
    static bool codeOk(const std::string& code, const std::string& kinds, const dbf::Record& rec) {
        // kinds lists the accepted tcie values as characters, so "12" accepts kind 1 or kind 2.
        // Using find avoids adding an empty row for an unknown code, and the end test must come
        // first because the later terms read the row.
        auto it = c_->cie.find(code);
        return it != c_->cie.end() && kinds.find(txt(it->second, "tcie")) != std::string::npos &&
               txt(it->second, "estado") == "A" &&
               admits(it->second, txt(rec, "sexo"), txt(rec, "tipoedad"), num(rec, "edad"));
    }
    static bool serviceOk(const std::string& code, const std::string& prefixes, const dbf::Record& rec) {
        // prefixes holds two-digit beginnings run together: with "2425", services that start with
        // 24 or 25 pass. The service must also be active and admit the patient's sex and age.
        auto it = c_->ups.find(code);
        return it != c_->ups.end() && num(it->second, "estado") == 1 &&
               prefixes.find(code.substr(0, 2)) != std::string::npos &&
               admits(it->second, txt(rec, "sexo"), txt(rec, "tipoedad"), num(rec, "edad"));
    }
    static bool physicianOk(const std::string& code, const std::string& estab) {
        // The last two characters of an 11-character code are the college. Another length leaves
        // it empty, which matches none of the accepted colleges and so fails the check.
        std::string college = code.size() == 11 ? code.substr(9) : "";
        return c_->staff.count(code + "|" + estab) && (college == "01" || college == "05" || college == "06");
    }
    // Holds the checks common to discharges and emergencies. A failed ASSERT here leaves only this
    // function, and the calling test carries on with the same record.
    static void checkPatient(const dbf::Record& r) {
        std::string type = txt(r, "tipoedad"), doc = txt(r, "doc_iden");
        int age = num(r, "edad");
        // Each unit has its own ceiling: 11 months, 28 days or 23 hours at most, so an age of 12
        // in type "2" fails. The least age is 1 in any unit.
        const std::map<std::string, int> maxAge = {{"1", 120}, {"2", 11}, {"3", 28}, {"4", 23}};
        // Stops here on an unknown type, because maxAge.at would throw on it.
        ASSERT_TRUE(maxAge.count(type));
        EXPECT_TRUE(age >= 1 && age <= maxAge.at(type)) << type << " " << age;
        EXPECT_TRUE(txt(r, "sexo") == "1" || txt(r, "sexo") == "2");
        ASSERT_FALSE(doc.empty());
        EXPECT_TRUE(c_->docTypes.count(doc.substr(0, 1)));
        // The first character is the document type and the length includes it: type 1 needs 9
        // characters, the type and eight more. Types 0 and 9 stand alone, with no number after
        // them.
        const std::map<char, size_t> docLength = {{'0', 1}, {'9', 1}, {'1', 9}, {'2', 10}, {'3', 8}};
        EXPECT_EQ(doc.size(), docLength.at(doc[0])) << doc;
        EXPECT_TRUE(c_->ethnicities.count(txt(r, "etnia")));
        EXPECT_TRUE(c_->financiers.count(txt(r, "financia")));
        EXPECT_TRUE(c_->conditions.count(txt(r, "condicion")));
        EXPECT_FALSE(txt(r, "nomb").empty() || txt(r, "apell").empty() || txt(r, "numhc").empty());
        EXPECT_EQ(num(r, "estado"), 1);
        // Only the date part counts, so registering on the day of discharge passes.
        dbf::DateTime reg = r["fechareg"].dateTime();
        EXPECT_GE(reg.date.julianDay(), days(r, "fecegr"));
    }
    // Gives the age in days as a ceiling for the stay, since nobody can be in care longer than
    // they have lived. Months count as 30 days, so 2 months allow 60, and an age in hours allows
    // 1.
    static int ageDays(const dbf::Record& r) {
        std::string type = txt(r, "tipoedad");
        int age = num(r, "edad");
        return type == "1" ? age * 365 : type == "2" ? age * 30 : type == "3" ? age : 1;
    }

    // GoogleTest makes a new fixture object for each test, so shared data has to be static.
    // Pointers let SetUpTestSuite choose when it is built and TearDownTestSuite when it goes.
    static test::ScratchDir* root_;
    static Catalogues* c_;
    static std::vector<dbf::Record>* discharges_;
    static std::vector<dbf::Record>* emergencies_;
};
test::ScratchDir* Generated::root_ = nullptr;
Generated::Catalogues* Generated::c_ = nullptr;
std::vector<dbf::Record>* Generated::discharges_ = nullptr;
std::vector<dbf::Record>* Generated::emergencies_ = nullptr;

// Checks each record column by column. ASSERT is used where later lines depend on the value, and
// EXPECT elsewhere, so one run can report several faults.
TEST_F(Generated, DischargesPassTheFormAndCatalogueChecks) {
    ASSERT_EQ(discharges_->size(), 3000u);
    std::set<std::string> keys;
    int deliveries = 0, oncologic = 0, causes = 0;
    for (const dbf::Record& r : *discharges_) {
        std::string estab = txt(r, "renipress");
        // Adds the establishment and numhc to any failure in this pass of the loop, including
        // those raised inside checkPatient.
        SCOPED_TRACE(estab + " " + txt(r, "numhc"));
        ASSERT_TRUE(c_->estab.count(estab));
        const dbf::Record& e = c_->estab.at(estab);
        EXPECT_EQ(txt(r, "e_ubig"), txt(e, "estcdpto") + txt(e, "estcprov") + txt(e, "estcdist"));
        EXPECT_EQ(txt(r, "e_cdpto") + txt(r, "e_cprov") + txt(r, "e_cdist"), txt(r, "e_ubig"));
        EXPECT_EQ(txt(r, "cod_disa") + txt(r, "cod_red") + txt(r, "cod_mred"),
                  txt(e, "estcdisa") + txt(e, "estcred") + txt(e, "estcmicred"));
        EXPECT_TRUE(physicianOk(txt(r, "codpsal"), estab));
        checkPatient(r);
        EXPECT_TRUE(c_->districts.count(txt(r, "ubigeo")));
        EXPECT_EQ(txt(r, "cdpto") + txt(r, "cprov") + txt(r, "cdist"), txt(r, "ubigeo"));
        // insert reports false in second when the key is already there, so this fails on a
        // repeated establishment, numhc and admission day.
        EXPECT_TRUE(keys.insert(estab + "|" + txt(r, "numhc") + "|" + std::to_string(days(r, "fecing"))).second);

        EXPECT_EQ(r["fecegr"].date().year, kYear);
        // A stay is the difference in days: admitted on 30 January and discharged on 2 February
        // gives 3. It must be at least 1, so a discharge on the day of admission fails, unlike in
        // emergencies.
        int stay = num(r, "totalest");
        EXPECT_EQ(stay, days(r, "fecegr") - days(r, "fecing"));
        EXPECT_TRUE(stay >= 1 && stay <= ageDays(r)) << stay;
        EXPECT_TRUE(serviceOk(txt(r, "ups"), "2425", r)) << txt(r, "ups");

        std::vector<std::string> dx;
        for (const char* c : {"coddiag1", "coddiag2", "coddiag3", "coddiag4"})
            if (!txt(r, c).empty()) dx.push_back(txt(r, c));
        ASSERT_FALSE(dx.empty());
        // dx skips blanks, so this catches a record whose first slot is empty while a later one is
        // filled.
        EXPECT_EQ(dx[0], txt(r, "coddiag1"));
        // A set drops repeats, so a smaller size means the same diagnosis was given twice.
        EXPECT_EQ(std::set<std::string>(dx.begin(), dx.end()).size(), dx.size());
        for (const std::string& d : dx) EXPECT_TRUE(codeOk(d, "1", r)) << d;
        // Procedures may be missing altogether, but those present must be distinct and of kind 3.
        std::vector<std::string> procs;
        for (const char* c : {"codcpt1", "codcpt2", "codcpt3", "codcpt4"})
            if (!txt(r, c).empty()) procs.push_back(txt(r, c));
        EXPECT_EQ(std::set<std::string>(procs.begin(), procs.end()).size(), procs.size());
        for (const std::string& p : procs) EXPECT_TRUE(codeOk(p, "3", r)) << p;

        // The flags look at all the diagnoses, not just the first, because any of them can open
        // the injury, oncology or delivery section.
        bool injury = false, onco = false, delivery = false, multiple = false;
        for (const std::string& d : dx) {
            injury = injury || d[0] == 'S' || d[0] == 'T';
            onco = onco || inRange(d, "C00", "C97") || inRange(d, "D00", "D09") || inRange(d, "D37", "D48");
            delivery = delivery || inRange(d, "O80", "O84");
            multiple = multiple || inRange(d, "O84", "O84");
        }
        std::string c1 = txt(r, "cemorb1"), c2 = txt(r, "cemorb2");
        // External causes are allowed only beside an injury diagnosis (S or T), yet an injury
        // without a cause still passes.
        if (!injury) { EXPECT_TRUE(c1.empty() && c2.empty()); }
        if (!c1.empty()) { ++causes; EXPECT_TRUE(codeOk(c1, "2", r)) << c1; }
        if (!c2.empty()) { EXPECT_TRUE(codeOk(c2, "2", r)) << c2; EXPECT_NE(c1, c2); }

        // An oncologic diagnosis requires a stage and a treatment from the catalogue. The T, N and
        // M values may be blank, but a value given must belong to its own group. Without such a
        // diagnosis all five columns stay blank.
        if (onco) {
            ++oncologic;
            EXPECT_TRUE(c_->oncology["E"].count(txt(r, "estadio")));
            EXPECT_TRUE(c_->oncology["TO"].count(txt(r, "tratamien")));
            for (auto [column, group] : {std::pair{"valor_t", "T"}, std::pair{"valor_n", "N"}, std::pair{"valor_m", "M"}})
                if (!txt(r, column).empty()) { EXPECT_TRUE(c_->oncology[group].count(txt(r, column))); }
        } else {
            for (const char* c : {"estadio", "valor_t", "valor_n", "valor_m", "tratamien"}) EXPECT_EQ(txt(r, c), "");
        }
        int newborns = num(r, "rnvivo") + num(r, "rnmuerto");
        if (delivery) {
            ++deliveries;
            // Quality control accepts a physician or an obstetrician only.
            EXPECT_TRUE(txt(r, "prof_parto") == "1" || txt(r, "prof_parto") == "2");
            EXPECT_TRUE(days(r, "fecparto") >= days(r, "fecing") && days(r, "fecparto") <= days(r, "fecegr"));
            // The main diagnosis sets the number of newborns, live and dead together: 2 to 5 for
            // O84, exactly 1 for any other delivery.
            if (dx[0].starts_with("O84")) { EXPECT_TRUE(newborns >= 2 && newborns <= 5); }
            else { EXPECT_EQ(newborns, 1); }
            // A multiple delivery code in a secondary slot is accepted only when the main
            // diagnosis is O84 too.
            EXPECT_FALSE(multiple && !dx[0].starts_with("O84"));
        } else {
            EXPECT_EQ(txt(r, "prof_parto"), "");
            EXPECT_TRUE(r["fecparto"].date().empty());
            EXPECT_EQ(newborns, 0);
        }
    }
    // The sections were exercised, not skipped.
    EXPECT_GT(deliveries, 100);
    EXPECT_GT(oncologic, 30);
    EXPECT_GT(causes, 10);
}

TEST_F(Generated, EmergenciesPassTheFormAndCatalogueChecks) {
    ASSERT_EQ(emergencies_->size(), 3000u);
    // Each of these motives needs an external cause from its ranges. Where two are listed, as for
    // "08", either will do.
    const std::map<std::string, std::vector<std::pair<const char*, const char*>>> ranges = {
        {"01", {{"W00", "X59"}}}, {"02", {{"W00", "X19"}}}, {"03", {{"V01", "V99"}}}, {"04", {{"X85", "Y09"}}},
        {"05", {{"X60", "X84"}}}, {"06", {{"X30", "X39"}}}, {"08", {{"X40", "X49"}, {"Y10", "Y34"}}}};
    // The condition at discharge limits the destination. Only condition 3 has a choice, between 02
    // and 03.
    const std::map<std::string, std::set<std::string>> destinationFor = {
        {"1", {"01"}}, {"2", {"01"}}, {"3", {"02", "03"}}, {"4", {"04"}}, {"5", {"05"}}};
    std::set<std::string> keys, motives;
    int observed = 0, referred = 0;
    for (const dbf::Record& r : *emergencies_) {
        std::string estab = txt(r, "renipress");
        SCOPED_TRACE(estab + " " + txt(r, "numhc"));
        ASSERT_TRUE(c_->estab.count(estab));
        const dbf::Record& e = c_->estab.at(estab);
        EXPECT_EQ(txt(r, "e_ubig"), txt(e, "estcdpto") + txt(e, "estcprov") + txt(e, "estcdist"));
        EXPECT_EQ(txt(r, "cod_disa") + txt(r, "cod_red") + txt(r, "cod_mred"),
                  txt(e, "estcdisa") + txt(e, "estcred") + txt(e, "estcmicred"));
        EXPECT_TRUE(physicianOk(txt(r, "codpsal"), estab));
        checkPatient(r);
        for (const char* c : {"ubig_resha", "ubig_proce", "sitocurren"}) EXPECT_TRUE(c_->districts.count(txt(r, c))) << c;
        // The companion's document is either the bare "0" or type 1 with its full 9 characters.
        std::string companion = txt(r, "adoc_iden");
        EXPECT_TRUE(companion == "0" || (companion.size() == 9 && companion[0] == '1')) << companion;
        EXPECT_TRUE(c_->priorities.count(txt(r, "prioridad")));
        EXPECT_TRUE(c_->arrivals.count(txt(r, "form_ing")));
        std::string hour = txt(r, "horate"), leave = txt(r, "horegr");
        // Both hours must be valid before going on, so the comparisons below never work with the
        // -1 of a malformed hour.
        ASSERT_GE(minutes(hour), 0);
        ASSERT_GE(minutes(leave), 0);
        // The hour is part of the key, so one patient may have two attentions on the same day at
        // different hours.
        EXPECT_TRUE(keys.insert(estab + "|" + txt(r, "numhc") + "|" + std::to_string(days(r, "fecate")) + "|" + hour).second);

        EXPECT_EQ(r["fecegr"].date().year, kYear);
        int64_t stay = days(r, "fecegr") - days(r, "fecate");
        EXPECT_TRUE(stay >= 0 && stay <= ageDays(r)) << stay;
        // Hours are compared only within one day: in at 10:00 means out at 10:05 or later. After
        // midnight an earlier clock time is valid.
        if (stay == 0) { EXPECT_GE(minutes(leave), minutes(hour) + 5); }
        // A same-day attention still counts as 1 day, and so does one that ends the next day;
        // three days count as 3.
        EXPECT_EQ(num(r, "totalest"), std::max<int64_t>(1, stay));
        EXPECT_TRUE(serviceOk(txt(r, "ups"), "23", r)) << txt(r, "ups");

        std::vector<std::string> dx;
        for (int i = 1; i <= 4; ++i) {
            std::string code = txt(r, ("coddiag" + std::to_string(i)).c_str());
            std::string type = txt(r, ("tipdiag" + std::to_string(i)).c_str());
            // An empty slot must not carry a diagnosis type.
            if (code.empty()) { EXPECT_EQ(type, ""); continue; }
            dx.push_back(code);
            // The first slot takes only kind 1. Later slots also take kind 2, which is where the
            // external causes go.
            EXPECT_TRUE(codeOk(code, i == 1 ? "1" : "12", r)) << code;
            EXPECT_FALSE(inRange(code, "O80", "O84")) << code;
            if (std::string("VWXY").find(code[0]) != std::string::npos) { EXPECT_EQ(type, "D"); }
            else { EXPECT_TRUE(type == "P" || type == "D" || type == "R") << type; }
        }
        ASSERT_FALSE(dx.empty());
        EXPECT_EQ(dx[0], txt(r, "coddiag1"));
        EXPECT_EQ(std::set<std::string>(dx.begin(), dx.end()).size(), dx.size());
        for (const char* c : {"codcpt1", "codcpt2", "codcpt3", "codcpt4"})
            if (!txt(r, c).empty()) { EXPECT_TRUE(codeOk(txt(r, c), "3", r)) << txt(r, c); }

        std::string motive = txt(r, "motaten");
        motives.insert(motive);
        EXPECT_TRUE(c_->motives.count(motive));
        if (ranges.count(motive)) {
            bool found = false;
            // The search starts at the second diagnosis because the first can't hold an external
            // cause.
            for (size_t i = 1; i < dx.size(); ++i)
                for (auto [lo, hi] : ranges.at(motive)) found = found || inRange(dx[i], lo, hi);
            EXPECT_TRUE(found) << motive;
        } else {
            EXPECT_TRUE(motive == "07" || motive == "10" || motive == "11") << motive;
        }

        std::string condition = txt(r, "condicion"), destination = txt(r, "destino");
        ASSERT_TRUE(destinationFor.count(condition));
        EXPECT_TRUE(destinationFor.at(condition).count(destination)) << condition << "/" << destination;
        EXPECT_TRUE(c_->destinations.count(destination));
        // Only destination 02 names a receiving service, and that service must admit the patient
        // as well. For the rest the column stays blank.
        if (destination == "02") { EXPECT_TRUE(serviceOk(txt(r, "des_ups"), "2425", r)); }
        else { EXPECT_EQ(txt(r, "des_ups"), ""); }
        if (destination == "03") {
            ++referred;
            EXPECT_TRUE(c_->estab.count(txt(r, "des_eess")));
        } else {
            EXPECT_EQ(txt(r, "des_eess"), "");
        }

        if (num(r, "observ") == 1) {
            ++observed;
            // Observation ends together with the attention, so both the date and the hour of
            // leaving must agree.
            EXPECT_EQ(days(r, "ofecegr"), days(r, "fecegr"));
            EXPECT_EQ(txt(r, "ohoregr"), leave);
            int64_t obsStay = days(r, "ofecegr") - days(r, "ofecing");
            EXPECT_TRUE(obsStay >= 0 && obsStay <= 8);
            // Observation can't begin before the patient arrived. The hours need comparing only
            // when both fall on the same day.
            if (days(r, "ofecing") == days(r, "fecate")) { EXPECT_GE(minutes(txt(r, "ohoring")), minutes(hour)); }
            if (obsStay == 0) { EXPECT_GE(minutes(leave), minutes(txt(r, "ohoring")) + 5); }
            std::string bed = txt(r, "ocama");
            EXPECT_TRUE(!bed.empty() && bed.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789") == std::string::npos);
            EXPECT_TRUE(physicianOk(txt(r, "ocodpsal"), estab));
            EXPECT_TRUE(codeOk(txt(r, "ocoddiag1"), "1", r));
            if (!txt(r, "ocoddiag2").empty()) {
                EXPECT_TRUE(codeOk(txt(r, "ocoddiag2"), "1", r));
                EXPECT_NE(txt(r, "ocoddiag2"), txt(r, "ocoddiag1"));
            }
        } else {
            // Without observation its whole section must be blank, dates included.
            EXPECT_EQ(num(r, "observ"), 0);
            EXPECT_TRUE(r["ofecing"].date().empty() && r["ofecegr"].date().empty());
            for (const char* c : {"ohoring", "ohoregr", "ocama", "ocodpsal", "ocoddiag1", "ocoddiag2"})
                EXPECT_EQ(txt(r, c), "") << c;
        }
    }
    EXPECT_GT(observed, 200);
    EXPECT_GT(referred, 10);
    // Seven motives have cause ranges and three do not, so reaching 8 of the 10 proves that both
    // kinds appeared.
    EXPECT_GE(motives.size(), 8u);
}

// Uses a root of its own because it empties the staff table, which would spoil the shared one.
TEST(GeneratorInput, RefusesAFutureYearAndAnEstablishmentlessStaff) {
    test::ScratchDir root("genbad");
    buildDemoRoot(root.str());
    std::string data = root.str() + "/Data";
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    dbf::Table egresos = dbf::Table::open(data + "/egresos.dbf", dbf::Access::Shared);
    // tm_year counts from 1900, so this asks for the year after the current one.
    EXPECT_THROW(generateDischarges(egresos, data, 10, tm.tm_year + 1900 + 1, 1), std::runtime_error);
    {
        // The block closes the emptied staff table before the generators need to read it.
        dbf::Table medicos = dbf::Table::open(data + "/medicos.dbf", dbf::Access::Exclusive);
        medicos.zap();
    }
    EXPECT_THROW(generateDischarges(egresos, data, 10, kYear, 1), std::runtime_error);
    dbf::Table emergencias = dbf::Table::open(data + "/emergencias.dbf", dbf::Access::Shared);
    EXPECT_THROW(generateEmergencies(emergencias, data, 10, kYear, 1), std::runtime_error);
    // Both tables are still empty, so the refusals came before any record was written.
    EXPECT_EQ(egresos.liveCount(), 0u);
    EXPECT_EQ(emergencias.liveCount(), 0u);
}

}  // namespace
}  // namespace demo

namespace demo {
namespace {

// The demo root's attentions: every establishment one of the QOR table with its master
// code, dates in their year and not after today, the combinations of age, vaccine,
// marker and shape each once per walk; the generator refuses a future year and an
// empty establishment table.
TEST(AttentionGenerator, DemoAttentionsWalkEveryCombination) {
    test::ScratchDir root("genqor");
    buildDemoRoot(root.str());
    const std::string data = root.str() + "/Data";
    std::map<std::string, std::string> establec;   // cod_estab -> its master code
    for (const dbf::Record& r : load(data, "establec")) establec[txt(r, "cod_estab")] = "0" + txt(r, "cod_estab");
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    const int year = tm.tm_year + 1900;
    // tm_mon counts from 0 while the date's month counts from 1.
    const dbf::Date today{year, tm.tm_mon + 1, tm.tm_mday};
    std::map<int, std::set<std::string>> combinations;   // year -> age|code|marker|sex|others
    std::map<int, size_t> records;
    for (const dbf::Record& r : load(data, "qor")) {
        ASSERT_TRUE(establec.count(txt(r, "cod_estab"))) << txt(r, "cod_estab");
        EXPECT_EQ(txt(r, "renipress"), establec[txt(r, "cod_estab")]);
        const dbf::Date d = r["fecegr"].date();
        EXPECT_TRUE(d.year == year || d.year == 2013) << d.year;
        EXPECT_FALSE(today < d);
        EXPECT_EQ(txt(r, "diagnost1"), "D");
        // The shape shows in the sex and the third slot.
        const std::string key = std::to_string(num(r, "edad")) + "|" + txt(r, "codigo1") + "|" + txt(r, "labconf1") +
                                "|" + txt(r, "sexo") + "|" + txt(r, "codigo3") + txt(r, "labconf3");
        combinations[d.year].insert(key);
        // The total is kept beside the set of distinct keys. When both equal the expected number,
        // each combination is present and none is repeated.
        ++records[d.year];
    }
    EXPECT_EQ(records[year], attentionCombinations(4));
    EXPECT_EQ(combinations[year].size(), attentionCombinations(4));
    EXPECT_EQ(records[2013], attentionCombinations(2));
    EXPECT_EQ(combinations[2013].size(), attentionCombinations(2));

    dbf::Table qor = dbf::Table::open(data + "/qor.dbf", dbf::Access::Shared);
    // This table already holds the demo attentions, so the refusals are checked against its
    // earlier count and not against zero.
    const size_t before = qor.liveCount();
    EXPECT_THROW(generateAttentions(qor, data, 10, year + 1, 1), std::runtime_error);
    {
        dbf::Table t = dbf::Table::open(data + "/establec.dbf", dbf::Access::Exclusive);
        t.zap();
    }
    // 2020 is a past year, so here the throw comes from the empty establishment table and not from
    // the year.
    EXPECT_THROW(generateAttentions(qor, data, 10, 2020, 1), std::runtime_error);
    EXPECT_EQ(qor.liveCount(), before);
}

}  // namespace
}  // namespace demo
