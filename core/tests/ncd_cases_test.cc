/*
 * Follows discharge records from a table row to a grouped case list. SourceReader turns a row into
 * a Source, CaseList::add pre-selects it by its diagnosis codes and adds one mention for each slot
 * whose code counts, and cases() returns the groups slot by slot with their totals. Pre-selection
 * is wider than the mention test, so a record can be counted as pre-selected and still give no
 * row.
 */
#include "core/ncd_cases.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "dbf/table.h"
#include "dbf/tests/testdir.h"

using namespace core::ncd;

namespace {

// Builds a record whose fields are fixed except for those that the tests vary: the four diagnosis
// slots, the age with its unit and the discharge date. Two calls with the same arguments therefore
// fall in the same group.
Source patient(std::array<std::string, 4> coddiag, double edad = 40, std::string tipoedad = "1",
               dbf::Date fecegr = {2016, 4, 10}) {
    Source s;
    s.cod_disa = "23";
    s.cod_red = "01";
    s.cod_mred = "02";
    s.e_ubig = "150142";
    s.renipress = "0000006213";
    s.coddiag = std::move(coddiag);
    s.edad = edad;
    s.tipoedad = std::move(tipoedad);
    s.fecegr = fecegr;
    s.numhc = "HC1";
    s.doc_iden = "112345678";
    s.apell = "PEREZ DIAZ";
    s.nomb = "JUAN";
    return s;
}

}  // namespace

// A mention needs a listed code exactly: I10 counts with or without its X, but E11 without a
// fourth character does not, nor does E110, though E119 does. A leading blank also spoils the
// match.
TEST(NcdCodes, TheListsAndTheMentionTest) {
    EXPECT_EQ(std::size(kCategories), 11u);
    EXPECT_EQ(mentionSubcategories().size(), 47u);
    const std::pair<const char*, bool> codes[] = {
        {"I10", true},   {"I10X", true},  {"I139", true},  {"E119", true},  {"E102", true},  {"E149", true},
        {"E160", true},  {"E162", true},  {"E780", true},  {"E789", true},  {"E11", false},  {"E110", false},
        {"E111", false}, {"E116", false}, {"E106", false}, {"E163", false}, {"E787", false}, {"E100", false},
        {"I14", false},  {" I10", false}, {"", false},
    };
    for (const auto& [code, want] : codes) EXPECT_EQ(mentions(code), want) << code;
    // E100 is not a mention, yet it pre-selects the record, and it does so from the last slot: all
    // four are looked at.
    std::array<std::string, 4> e100 = {"A090", "", "", "E100"};
    EXPECT_TRUE(preselected(e100));
    std::array<std::string, 4> none = {"A090", "I14X", "", ""};
    EXPECT_FALSE(preselected(none));
}

// Bands 1 to 6 start at 5, 12, 18, 30, 40 and 60 years. Band 0 takes ages under 5 and every age
// whose unit is not "1", whatever the number: 30 with unit "9" or with none is still 0.
TEST(NcdCodes, AgeBandsOfAgesInYears) {
    const std::tuple<double, const char*, int> ages[] = {
        {4, "1", 0},  {5, "1", 1},  {11, "1", 1}, {12, "1", 2}, {17, "1", 2}, {18, "1", 3}, {29, "1", 3},
        {30, "1", 4}, {39, "1", 4}, {40, "1", 5}, {59, "1", 5}, {60, "1", 6}, {99, "1", 6}, {11, "2", 0},
        {20, "3", 0}, {30, "9", 0}, {30, "", 0},
    };
    for (const auto& [edad, tipo, band] : ages) EXPECT_EQ(ageBand(edad, tipo), band) << edad << " " << tipo;
}

TEST(NcdCaseList, OneRowPerMentionGroupedWithinItsSlot) {
    CaseList list;
    list.add(patient({"I10X", "", "E119", ""}));   // two mentions: two rows
    list.add(patient({"I10X", "", "E119", ""}));   // the same record again: counted in both
    list.add(patient({"E100", "", "", ""}));       // pre-selected, but mentions nothing
    list.add(patient({"A090", "", "", ""}));       // not pre-selected
    list.add(patient({"", "I10X", "", ""}));       // the same code in another slot: a row of its own
    // Same code and slot as the first record, but another age, unit and month, so it makes a new
    // group.
    list.add(patient({"I10X", "", "", ""}, 11, "2", {2016, 12, 31}));
    list.add(patient({"E785", "", "", ""}, 60, "1", {}));
    // Seven records were added and only the A090 one is left out; the E100 one counts here
    // although it gives no row.
    EXPECT_EQ(list.preselectedRecords(), 6u);
    std::vector<Case> cases = list.cases();
    // Slot 1 gives three groups, slots 2 and 3 one each. Their counts 2, 1, 1, 1 and 2 add up to
    // the seven mentions.
    ASSERT_EQ(cases.size(), 5u);
    // Slot 1 first, in the order of each group's first record.
    EXPECT_EQ(cases[0].codigo, "I10X");
    EXPECT_EQ(cases[0].cant, 2u);
    // The three administrative codes joined: "23", "01" and "02".
    EXPECT_EQ(cases[0].adm, "230102");
    EXPECT_EQ(cases[0].ubigeo, "150142");
    EXPECT_EQ(cases[0].eess, "0000006213");
    EXPECT_EQ(cases[0].gedad, 5);
    EXPECT_EQ(cases[0].mes, 4);
    EXPECT_EQ(cases[1].codigo, "I10X");
    EXPECT_EQ(cases[1].gedad, 0);   // 11 months
    EXPECT_EQ(cases[1].mes, 12);
    EXPECT_EQ(cases[1].cant, 1u);
    EXPECT_EQ(cases[2].codigo, "E785");
    EXPECT_EQ(cases[2].gedad, 6);
    EXPECT_EQ(cases[2].mes, 0);     // no discharge date
    EXPECT_EQ(cases[3].codigo, "I10X");   // slot 2
    EXPECT_EQ(cases[3].cant, 1u);
    EXPECT_EQ(cases[4].codigo, "E119");   // slot 3
    EXPECT_EQ(cases[4].cant, 2u);
    EXPECT_EQ(caseColumns().size(), 14u);
    EXPECT_EQ(caseColumns().front(), "adm");
    EXPECT_EQ(caseColumns().back(), "cant");
}

// Grouping uses the values as recorded, not what is derived from them. Ages 40 and 41 share band 5
// and I10 and I10X are both mentions, yet each makes its own row; only the second copy of a joins
// an earlier one, so five records give four rows.
TEST(NcdCaseList, RecordsThatDifferInOneGroupedValueStayApart) {
    CaseList list;
    Source a = patient({"I10X", "", "", ""});
    Source b = a;
    b.nomb = "JUANA";
    Source c = a;
    c.edad = 41;
    Source d = a;
    d.coddiag[0] = "I10";
    for (const Source& s : {a, b, c, d, a}) list.add(s);
    std::vector<Case> cases = list.cases();
    ASSERT_EQ(cases.size(), 4u);
    EXPECT_EQ(cases[0].cant, 2u);
}

TEST(NcdSourceReader, ReadsTheRecordColumnsAndNamesAMissingOne) {
    TestDir dir;
    std::vector<dbf::Field> fields;
    // The table is built from the reader's own column list, so a new column is added here as text
    // of 12; one of another type needs its own branch.
    for (const std::string& c : SourceReader::columns())
        fields.push_back(c == "edad"     ? dbf::Field::numeric(c, 3)
                         : c == "fecegr" ? dbf::Field::date(c)
                                         : dbf::Field::character(c, 12));
    dbf::Table t = dbf::Table::create(dir.file("egresos.dbf"), fields);
    dbf::Record r = t.blankRecord();
    // Columns not set below stay blank, so this is the record's only diagnosis and one case is
    // expected.
    r["coddiag2"] = "E119";
    r["edad"] = 45;
    r["tipoedad"] = "1";
    r["fecegr"] = dbf::Date{2016, 4, 2};
    r["cod_disa"] = "2";
    t.append(r);
    // Columns are checked against the schema when the reader is built, before a row is read; a
    // missing one throws here.
    SourceReader reader(*t.schema(), "egresos");
    CaseList list;
    t.forEach([&](const dbf::RowView& row) { list.add(reader.read(row)); });
    ASSERT_EQ(list.cases().size(), 1u);
    EXPECT_EQ(list.cases()[0].codigo, "E119");
    EXPECT_EQ(list.cases()[0].adm, "2");   // "2" and two empty codes, blanks at the end aside
    EXPECT_EQ(list.cases()[0].gedad, 5);

    dbf::Table lacking = dbf::Table::create(dir.file("otra.dbf"), {dbf::Field::character("cod_disa", 2)});
    try {
        // The table has cod_disa alone, so the first missing column, cod_red, is the one named in
        // the message.
        SourceReader bad(*lacking.schema(), "otra");
        FAIL() << "a missing column was accepted";
    } catch (const dbf::Error& e) {
        EXPECT_NE(std::string(e.what()).find("La tabla otra no tiene el campo cod_red"), std::string::npos) << e.what();
    }
}
