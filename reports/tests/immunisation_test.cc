// Whole runs of the immunisation report and its older edition over a small set of
// outpatient attentions: the template by period and scope, the nested rows of each
// scope and the flat rows of the older edition with their counts, the header cells
// and the columns written, read back with openpyxl; the criteria on the attention's own
// fields and one the table cannot honour; a period over two years; nothing left in
// the temporary folder.
#include <gtest/gtest.h>

#include "core/text.h"
#include "reports/immunisation.h"
#include "reports/qor_tables.h"
#include "reports/tests/readback.h"
#include "reports/tests/unit_root.h"

using namespace reports;

namespace {

// One attention; slot images as `lcodigost` shows them (type, code, marker).
struct Att {
    // The order of the members is part of the fixture: tests fill an attention by position, so
    // {"000000011", "15-04-2014"} sets the establishment and the date and leaves the rest at the
    // defaults, which by themselves give one count in column P for March 2014.
    std::string cod_estab;
    std::string fecegr = "15-03-2014";
    // Ages are coded numbers, not years: the tests use 1 for a child one day old, 55 within 2-11
    // months and 101 for one year.
    double edad = 55;
    std::string sexo = "F";
    std::vector<std::string> slots = {"D90723 1  "};   // co012 (col012) at 2-11 months
    std::string cod_servsa = "300100", cod_fina = "02", cod_etni = "01";
};

//   cod_estab   disa red mic  dpto prov dist
//   000000011   23   01  01   15   01   42
//   000000012   23   01  01   15   01   33
//   000000021   23   01  02   15   01   08
//   000000031   23   02  01   15   02   01
//   000000032   23   02  02   15   02   01
//   000000051   23   00  05   15   01   42
//   000000052   23   00  00   15   01   42
//   000000061   23   03  01   15   02   02
//   000000041   24   01  01   07   01   01
struct QorRoot : reports::test::UnitRoot {
    // Establishments 51 and 52 lie outside the networks (red 00), 52 outside the micro-networks
    // too (mic 00). The scopes below rest on these two to show what happens to units without a
    // parent.
    QorRoot() {
        replace("establec",
                {{"000000011", "HOSPITAL ONCE", "23", "01", "01", "15", "01", "42"},
                 {"000000012", "HOSPITAL DOCE", "23", "01", "01", "15", "01", "33"},
                 {"000000021", "CENTRO VEINTIUNO", "23", "01", "02", "15", "01", "08"},
                 {"000000031", "HOSPITAL TREINTAIUNO", "23", "02", "01", "15", "02", "01"},
                 {"000000032", "HOSPITAL TREINTAIDOS", "23", "02", "02", "15", "02", "01"},
                 {"000000051", "PUESTO CINCUENTAIUNO", "23", "00", "05", "15", "01", "42"},
                 {"000000052", "PUESTO CINCUENTAIDOS", "23", "00", "00", "15", "01", "42"},
                 {"000000061", "PUESTO SESENTAIUNO", "23", "03", "01", "15", "02", "02"},
                 {"000000041", "HOSPITAL CALLAO", "24", "01", "01", "07", "01", "01"}},
                {"cod_estab", "desc_estab", "cod_disa", "cod_red", "cod_mic", "cod_dpto", "cod_prov", "cod_dist"});
        // There is no row for network 23 00, which is why the nested edition shows "_2300" as
        // "_RED" with no name after it.
        replace("red",
                {{"23", "01", "RED UNO"}, {"23", "02", "RED DOS"}, {"23", "03", "RED TRES"}, {"24", "01", "RED CALLAO"}},
                {"cod_disa", "cod_red", "desc_red"});
        // 23 00 05 has a name here and 23 00 00 has none, so the nested rows read "___MICRORED MR
        // CERO CINCO" and a bare "___MICRORED".
        replace("microred",
                {{"23", "01", "01", "MR UNO UNO"}, {"23", "01", "02", "MR UNO DOS"}, {"23", "02", "01", "MR DOS UNO"},
                 {"23", "02", "02", "MR DOS DOS"}, {"23", "00", "05", "MR CERO CINCO"}, {"24", "01", "01", "MR CALLAO"}},
                {"cod_disa", "cod_red", "cod_mic", "desc_mic"});
        // Column P gets eight counts in March: two from 11 and one each from 21, 31, 51, 52, 41
        // and 999999999, the last in no establishment table and so under the nameless "_". Those
        // of 32 and 12 hold only A09X, which earns no row by itself, and that of 61 falls in
        // December 2013, so its network stays with 0.
        attentions({{"000000011"},
                    {"000000011"},
                    {"000000021"},
                    {"000000031"},
                    {"000000032", "15-03-2014", 55, "F", {"DA09X     "}},
                    {"000000012", "15-03-2014", 55, "F", {"DA09X     "}},
                    {"000000051"},
                    {"000000052"},
                    {"000000061", "01-12-2013"},
                    {"000000041"},
                    {"999999999"}});
        core::Session& s = ctx.session;
        s.vm._vmfechaini = {2014, 3, 1};
        s.vm._vmfechafin = {2014, 3, 31};
        // The period's text is kept apart from the two dates: the header cells are checked against
        // this string, so a test that moves the dates alone leaves the old text in place.
        s._cperiodo = "01-31 MARZO 2014";
    }

    void attentions(const std::vector<Att>& list) {
        const demo::TableDef* def = demo::findTable(demo::demoSchema(), "qor");
        attentions(list, def->fields);
    }
    // The same in a table of these columns.
    void attentions(const std::vector<Att>& list, const std::vector<dbf::Field>& fields) {
        const demo::TableDef* def = demo::findTable(demo::demoSchema(), "qor");
        // The new qor.dbf takes the place of the one before, so a test that calls this after the
        // constructor counts its own list alone. The format comes from the schema even when the
        // columns are given by the caller.
        dbf::Table t = dbf::Table::create(ctx.folders.data + "qor.dbf", fields, def->format);
        for (const Att& a : list) {
            dbf::Record r = t.blankRecord();
            r["cod_estab"] = a.cod_estab;
            // The ten-character form of the code, the one an establishment scope is given in:
            // "000000011" becomes "0000000011".
            r["renipress"] = "0" + a.cod_estab;
            r["fecegr"] = *core::parseDate(a.fecegr);
            r["edad"] = a.edad;
            r["sexo"] = a.sexo;
            r["cod_servsa"] = a.cod_servsa;
            r["cod_fina"] = a.cod_fina;
            r["cod_etni"] = a.cod_etni;
            // Slots beyond the list stay blank as blankRecord left them. The table has six of each
            // slot column, so a list may hold six images at most.
            for (size_t i = 0; i < a.slots.size(); ++i) {
                std::string s = a.slots[i];
                // Padding comes before the cuts because substr throws when it starts past the end:
                // the empty slots some tests pass, and images with their blanks left off, would
                // fail at position 1 or 7.
                s.resize(10, ' ');
                const std::string n = std::to_string(i + 1);
                // "D90723 1  " gives type "D", code "90723 " and marker "1  ". A seven-character
                // image such as "DZ2781 " would leave the marker blank.
                r["diagnost" + n] = s.substr(0, 1);
                r["codigo" + n] = s.substr(1, 6);
                r["labconf" + n] = s.substr(7, 3);
            }
            t.append(r);
        }
    }
};

// A sheet row: code and description without trailing blanks, and one count column.
struct Row {
    std::string codigo, descrip, count;
    // Lets whole lists of rows be compared in one EXPECT_EQ, in order, so a missing, extra or
    // misplaced row fails as well as a wrong count.
    bool operator==(const Row&) const = default;
};
// GoogleTest prints rows through this operator when a comparison fails; without it the message
// would show raw bytes.
std::ostream& operator<<(std::ostream& o, const Row& r) { return o << r.codigo << " | " << r.descrip << " | " << r.count; }

// What one run left: the workbook's path, for checks on its name, and its cells as openpyxl read
// them.
struct Read {
    std::filesystem::path file;
    reports::test::Sheets sheets;
    // Count column k stands in sheet column 4 + k, in both editions: co012 is column 16, "P", and
    // co031 is column 35, "AI". Counts are compared as the text read back.
    std::vector<Row> rows(const std::string& sheet, const std::string& countColumn) const {
        std::vector<Row> out;
        // Data rows start at 17 and end at the first empty cell in column A. The row of records
        // without a known unit still has "_" there, so it does not end the reading.
        for (int r = 17; sheets.has(sheet, "A" + std::to_string(r)); ++r) {
            const std::string n = std::to_string(r);
            out.push_back({core::rtrim(sheets.at(sheet, "A" + n)), core::rtrim(sheets.at(sheet, "B" + n)),
                           sheets.at(sheet, countColumn + n)});
        }
        return out;
    }
};

// Runs one edition from start to workbook and checks what holds after any successful run. The
// scope, period and criteria must already be in the root's session.
Read run(QorRoot& root, ImmunisationEdition e) {
    const ReportOutcome out = e == ImmunisationEdition::Tree ? programa1(root.ctx, FilterView{})
                                                              : programa1_2(root.ctx, FilterView{});
    EXPECT_EQ(out.end, ReportEnd::Shown);
    EXPECT_TRUE(root.files("Temp").empty()) << "nothing stays in the temporary folder";
    // The expectation above does not stop the test, so a run that gave no workbook returns an
    // empty Read here instead of sending a missing file to openpyxl.
    if (out.end != ReportEnd::Shown) return {};
    // One file was asked for, so the first entry of the map is that workbook.
    return {out.workbook, reports::test::openpyxl({out.workbook}).begin()->second};
}

const char* kTree = "Form B - Niño, MER y otros";
const char* kFlat = "Form B - Niño";

// One root serves the whole table of scopes: the attentions stay the same and only the scope and
// the title change, so the differences between the expected rows come from the level alone.
TEST(Immunisation, nestedRowsAtEachScope) {
    struct Scope {
        const char* what;
        // Levels 1 to 5 climb the administrative tree: establishment, micro-network, network,
        // directorate, nation. Levels 6 to 8 go down the geographic one: department, province,
        // district. `a`, `b` and `c` hold the codes of the chosen unit from the outermost inwards.
        int level;
        std::string a, b, c, estab;   // at level 5, `a` is the breakdown "A" or "G"
        std::vector<Row> rows;        // column P: co012
    };
    // A nested row's code adds two digits per level and its underscores show the depth: "_2301",
    // "_230101", "_230101 / 11". A parent counts what its children count, so "_2301" has 3 from 2
    // and 1, and the four networks make 2 + 3 + 1 + 0 = 6, the figure "_23" has nationally. Units
    // without a counted code get no row, except where the scope lists those on file: HOSPITAL DOCE
    // and PARAMONGA appear there with 0.
    const std::vector<Scope> scopes = {
        {"national, by directorates", 5, "A", "", "", "",
         {{"_", "", "1"}, {"_23", "DISA LIMA SUR", "6"}, {"_24", "DISA CALLAO", "1"}}},
        {"directorate",
         4, "23", "", "", "",
         {{"_2300", "_RED", "2"},
          {"_230000", "___MICRORED", "1"},
          {"_230000 / 52", "_____PUESTO CINCUENTAIDOS", "1"},
          {"_230005", "___MICRORED MR CERO CINCO", "1"},
          {"_230005 / 51", "_____PUESTO CINCUENTAIUNO", "1"},
          {"_2301", "_RED RED UNO", "3"},
          {"_230101", "___MICRORED MR UNO UNO", "2"},
          {"_230101 / 11", "_____HOSPITAL ONCE", "2"},
          {"_230102", "___MICRORED MR UNO DOS", "1"},
          {"_230102 / 21", "_____CENTRO VEINTIUNO", "1"},
          {"_2302", "_RED RED DOS", "1"},
          {"_230201", "___MICRORED MR DOS UNO", "1"},
          {"_230201 / 31", "_____HOSPITAL TREINTAIUNO", "1"},
          {"_2303", "_RED RED TRES", "0"}}},
        {"network", 3, "23", "01", "", "",
         {{"_230101", "___MICRORED MR UNO UNO", "2"},
          {"_230101 / 11", "_____HOSPITAL ONCE", "2"},
          {"_230102", "___MICRORED MR UNO DOS", "1"},
          {"_230102 / 21", "_____CENTRO VEINTIUNO", "1"}}},
        {"micro-network: every establishment of it on file", 2, "23", "01", "01", "",
         {{"_000000011", "_____HOSPITAL ONCE", "2"}, {"_000000012", "_____HOSPITAL DOCE", "0"}}},
        {"national, by departments", 5, "G", "", "", "",
         {{"_", "", "1"}, {"_07", "CALLAO", "1"}, {"_15", "LIMA", "6"}}},
        {"establishment", 1, "23", "01", "01", "0000000011", {{"_000000011", "_____HOSPITAL ONCE", "2"}}},
        {"department", 6, "15", "", "", "",
         {{"_1501", "_PROVINCIA LIMA", "5"},
          {"_150108", "___CHORRILLOS", "1"},
          {"_150142", "___VILLA EL SALVADOR", "4"},
          {"_1502", "_PROVINCIA BARRANCA", "1"},
          {"_150201", "___BARRANCA", "1"}}},
        {"province: its districts on file", 7, "15", "02", "", "",
         {{"_150201", "___BARRANCA", "1"}, {"_150202", "___PARAMONGA", "0"}}},
        {"district", 8, "15", "02", "01", "", {{"_150201", "___BARRANCA", "1"}}},
        {"a directorate without attentions: the header cells alone", 4, "99", "", "", "", {}},
    };
    QorRoot root;
    for (const Scope& sc : scopes) {
        SCOPED_TRACE(sc.what);
        root.scope(sc.level, sc.a, sc.b, sc.c, sc.estab);
        // Level 5 covers two breakdowns, by directorates and by departments, and this letter alone
        // tells them apart.
        if (sc.level == 5) root.ctx.session._cnivelactual = sc.a;
        // A title of its own for each scope, so a header cell filled from an earlier run would not
        // match.
        root.ctx.session._centinombre = std::string("ÁMBITO ") + sc.what;
        const Read r = run(root, ImmunisationEdition::Tree);
        // The national breakdown by departments belongs with levels 6 to 8: it takes the Ubigeo
        // template although its level is that of the administrative one.
        const bool geographic = sc.level >= 6 || sc.a == "G";
        // Finding the text at position 0 tests only how the name begins; what follows the year is
        // left open.
        EXPECT_EQ(r.file.filename().string().rfind(geographic ? "201_Reporte_Inmunizaciones_FtoB1B2(Ubigeo)_2015"
                                                                   : "201_Reporte_Inmunizaciones_FtoB1B2(Administrativo)_2015",
                                                   0),
                  0u)
            << r.file;
        EXPECT_EQ(r.rows(kTree, "P"), sc.rows);
        // The sheet repeats its heading over three blocks of columns, so the title and the period
        // are each looked for three times.
        for (const char* c : {"C7", "AO7", "DG7"}) EXPECT_EQ(r.sheets.at(kTree, c), root.ctx.session._centinombre);
        for (const char* c : {"C6", "AO6", "DG6"}) EXPECT_EQ(r.sheets.at(kTree, c), "01-31 MARZO 2014");
        for (const char* c : {"A9", "AI9", "CZ9"}) EXPECT_TRUE(r.sheets.has(kTree, c));
        // The header checks above also hold for a scope without rows; the width checks below read
        // row 17, which such a scope does not have.
        if (sc.rows.empty()) continue;
        // "GZ" is column 208, that is 4 + 204, and "HA" is the one after the last count.
        EXPECT_TRUE(r.sheets.has(kTree, "GZ17")) << "204 count columns from 2014";
        EXPECT_FALSE(r.sheets.has(kTree, "HA17"));
    }
}

// The same attentions as the nested test, so totals can be compared between the editions: this one
// gives one level of rows per scope, with names that carry no underscores and no word for the kind
// of unit.
TEST(Immunisation, olderEditionFlatRows) {
    struct Scope {
        const char* what;
        int level;
        std::string a, b, c, estab;
        std::vector<Row> rows;   // column P: col012
    };
    // At a directorate three kinds of unit share the list without overlap: 3 + 1 + 0 for the
    // networks, 1 for the micro-network outside them and 1 for the establishment outside both,
    // again 6. District 150142 likewise splits into 2 + 1 + 1, the 4 of its nested row.
    const std::vector<Scope> scopes = {
        {"national", 5, "", "", "", "", {{"_", "", "1"}, {"_23", "DISA LIMA SUR", "6"}, {"_24", "DISA CALLAO", "1"}}},
        {"directorate: networks, micro-networks outside them, establishments outside both", 4, "23", "", "", "",
         {{"_2301", "RED UNO", "3"},
          {"_2302", "RED DOS", "1"},
          {"_2303", "RED TRES", "0"},
          {"_230005", "MR CERO CINCO", "1"},
          {"_000000052", "PUESTO CINCUENTAIDOS", "1"}}},
        {"network", 3, "23", "01", "", "", {{"_230101", "MR UNO UNO", "2"}, {"_230102", "MR UNO DOS", "1"}}},
        {"department: provinces only", 6, "15", "", "", "",
         {{"_1501", "LIMA", "5"}, {"_1502", "BARRANCA", "1"}}},
        {"province: its districts", 7, "15", "02", "", "", {{"_150201", "BARRANCA", "1"}, {"_150202", "PARAMONGA", "0"}}},
        {"district: its establishments", 8, "15", "01", "42", "",
         {{"_000000011", "HOSPITAL ONCE", "2"},
          {"_000000051", "PUESTO CINCUENTAIUNO", "1"},
          {"_000000052", "PUESTO CINCUENTAIDOS", "1"}}},
    };
    QorRoot root;
    for (const Scope& sc : scopes) {
        SCOPED_TRACE(sc.what);
        root.scope(sc.level, sc.a, sc.b, sc.c, sc.estab);
        const Read r = run(root, ImmunisationEdition::Flat);
        EXPECT_EQ(r.file.filename().string().rfind("201_Reporte_Inmunizaciones_FtoB12014_", 0), 0u) << r.file;
        EXPECT_EQ(r.rows(kFlat, "P"), sc.rows);
        EXPECT_FALSE(r.sheets.has(kFlat, "C17")) << "a blank filler leaves its cell empty";
        // "DV" is column 126, that is 4 + 122.
        EXPECT_TRUE(r.sheets.has(kFlat, "DV17")) << "122 count columns from 2014";
        EXPECT_FALSE(r.sheets.has(kFlat, "DW17"));
    }
}

// Up to 2013 both editions fill the same template, so one set of expectations serves the two; only
// the sheet's name differs.
TEST(Immunisation, periodsUpTo2013) {
    QorRoot root;
    // The first attention has two slots that count in one column, so a count is per slot and not
    // per attention: AW must show 2. The second has a blank marker, which must land in H and not
    // in its neighbour I.
    root.attentions({{"000000011", "10-05-2013", 101, "F", {"P90712 1  ", "DZ240  1  "}},
                     {"000000011", "10-05-2013", 1, "F", {"D90744    "}}});
    root.ctx.session.vm._vmfechaini = {2013, 1, 1};
    root.ctx.session.vm._vmfechafin = {2013, 12, 31};
    // An establishment scope gives a single row, so row 17 holds the figures to check.
    root.scope(1, "23", "01", "01", "0000000011");
    for (ImmunisationEdition e : {ImmunisationEdition::Tree, ImmunisationEdition::Flat}) {
        const Read r = run(root, e);
        const char* sheet = e == ImmunisationEdition::Tree ? kTree : kFlat;
        EXPECT_EQ(r.file.filename().string().rfind("201_Reporte_Inmunizaciones_FtoB12013_", 0), 0u) << r.file;
        // co045 (AW) takes both slots; the blank 90744 of day 1 counts in co004 (H) after the cut-off.
        EXPECT_EQ(r.sheets.at(sheet, "AW17"), "2");
        EXPECT_EQ(r.sheets.at(sheet, "H17"), "1");
        EXPECT_EQ(r.sheets.at(sheet, "I17"), "0");
        // "EI" is column 139, that is 4 + 135.
        EXPECT_TRUE(r.sheets.has(sheet, "EI17")) << "135 count columns up to 2013";
        EXPECT_FALSE(r.sheets.has(sheet, "EJ17"));
    }
}

TEST(Immunisation, theCountedRecordsCarryACodeOfTheCopy) {
    QorRoot root;
    // Z276 and Z274 alone are kept; Z2061 alone is not, and a unit of such records gets
    // no row past the first pass.
    root.attentions({{"000000011", "15-03-2014", 55, "F", {"DZ276  1  "}},
                     {"000000011", "15-03-2014", 101, "F", {"DZ274  1  "}},
                     {"000000021", "15-03-2014", 55, "F", {"RZ2061    "}},
                     {"000000031", "15-03-2014", 55, "F", {"", "", "", "", "", "D90723 1  "}}});
    root.scope(4, "23");
    const Read r = run(root, ImmunisationEdition::Tree);
    // Column P has 1 for RED UNO, from the Z276 record; the Z274 one counts in another column.
    // "_230102" is absent because its only record holds Z2061, and "_2302" is present through a
    // code in the sixth slot, so a search that stopped earlier would lose it.
    EXPECT_EQ(r.rows(kTree, "P"), (std::vector<Row>{{"_2301", "_RED RED UNO", "1"},
                                                   {"_230101", "___MICRORED MR UNO UNO", "1"},
                                                   {"_230101 / 11", "_____HOSPITAL ONCE", "1"},
                                                   {"_2302", "_RED RED DOS", "1"},
                                                   {"_230201", "___MICRORED MR DOS UNO", "1"},
                                                   {"_230201 / 31", "_____HOSPITAL TREINTAIUNO", "1"}}));
    EXPECT_EQ(r.sheets.at(kTree, "AI17"), "1") << "co031: Z274 dose 1 at one year";
}

TEST(Immunisation, criteriaOnTheAttentionsOwnFields) {
    QorRoot root;
    // The first attention meets the criteria set below, and each of the others misses just one:
    // the service, the financier, the ethnic code, then the period. A criterion that was ignored
    // would raise the count from 1 to 2.
    root.attentions({{"000000011"},
                     {"000000011", "15-03-2014", 55, "F", {"D90723 1  "}, "300200"},
                     {"000000011", "15-03-2014", 55, "F", {"D90723 1  "}, "300100", "07"},
                     {"000000011", "15-03-2014", 55, "F", {"D90723 1  "}, "300100", "02", "05"},
                     {"000000011", "15-04-2014"}});
    root.scope(1, "23", "01", "01", "0000000011");
    core::ReportSettings& vm = root.ctx.session.vm;
    vm._vmservicio = "300100";
    vm._vmfinanciador = "02";
    vm._vmetnia = "01";
    EXPECT_EQ(run(root, ImmunisationEdition::Tree).rows(kTree, "P"),
              (std::vector<Row>{{"_000000011", "_____HOSPITAL ONCE", "1"}}));

    // The attention table has no professional and no ethnic group: such a criterion
    // stops the run with a message naming it, and nothing is left behind.
    struct Unsupported {
        // Changes one setting on an otherwise default session, so the message can only be about
        // that criterion.
        std::function<void(core::ReportSettings&)> set;
        const char* named;
    };
    const std::vector<Unsupported> cases = {
        {[](core::ReportSettings& v) { v._vmgrupoprofesional = "01"; }, "Personal: grupo profesional"},
        {[](core::ReportSettings& v) { v._vmpersonal = "14012345601"; }, "Personal: un profesional"},
        {[](core::ReportSettings& v) { v._vmgrupomedicos = true; }, "Personal: solo médicos"},
        {[](core::ReportSettings& v) { v._vmgrupoetnico = "01"; }, "Etnia: grupo étnico"},
    };
    for (const Unsupported& c : cases) {
        // A new root for each case: the setting of the case before is gone and both folders start
        // without its files.
        QorRoot r;
        c.set(r.ctx.session.vm);
        // Caught by hand because the text of the exception is checked too. An exception of another
        // type leaves the test and fails it.
        try {
            programa1(r.ctx, FilterView{});
            ADD_FAILURE() << c.named << ": the run went on";
        } catch (const UnsupportedCriterion& e) {
            EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
        }
        EXPECT_TRUE(r.files("Temp").empty()) << c.named;
        EXPECT_TRUE(r.files("Reportes").empty()) << c.named;
    }
}

// The span crosses from 2013 to 2014, where the template changes. Unlike a criterion the table
// cannot honour, this ends with an outcome and one message to the user, not with an exception.
TEST(Immunisation, aPeriodOverTwoYearsIsRefused) {
    QorRoot root;
    root.ctx.session.vm._vmfechaini = {2013, 12, 1};
    root.ctx.session.vm._vmfechafin = {2014, 1, 31};
    for (auto program : {programa1, programa1_2}) {
        // Cleared before each program, so the single message expected below is its own and not the
        // one left by the program before.
        root.ui.shown.clear();
        EXPECT_EQ(program(root.ctx, FilterView{}).end, ReportEnd::NoTemplate);
        ASSERT_EQ(root.ui.shown.size(), 1u);
        EXPECT_EQ(root.ui.shown[0].text, kPeriodTwoYears);
        EXPECT_TRUE(root.files("Temp").empty());
        EXPECT_TRUE(root.files("Reportes").empty());
    }
}

// A ten-character code loses its leading 0, and a nine-character one followed by a blank is taken
// as it is. Ten characters that start with another digit have no nine-character form and give
// nothing.
TEST(Immunisation, qorEstablishmentCode) {
    EXPECT_EQ(qorEstablishment("0000006201"), "000006201");
    EXPECT_EQ(qorEstablishment("000006201 "), "000006201");
    EXPECT_EQ(qorEstablishment("1000006201"), std::nullopt);
}

}  // namespace

namespace {

// Ranges of records read on several threads give the rows, codes and counts of one
// pass in record order, whatever range a unit's first record falls in.
TEST(Immunisation, rangesOnThreadsGiveTheRowsOfOnePass) {
    QorRoot root;
    std::vector<Att> many;
    const char* places[] = {"000000011", "000000021", "000000031", "000000051", "000000052", "000000012", "999999999"};
    const char* slots[] = {"D90723 1  ", "D90713 2  ", "DZ2781 1  ", "DA09X     ", "D90585    "};
    // The establishment changes every five records and returns after 35, so each one's records are
    // scattered over the table and over the threads' ranges. Every ninth record falls in May,
    // outside the period. Record 12 is at 000000031 in March, aged 113, with Z2781 in both slots.
    for (int i = 0; i < 400; ++i)
        many.push_back({places[(i * 7 + i / 5) % 7], i % 9 ? "15-03-2014" : "15-05-2014", double(i % 3 ? 55 : 101 + i % 50),
                        i % 2 ? "F" : "M", {slots[i % 5], slots[(i / 5) % 5]}});
    root.attentions(many);
    for (int level : {5, 4, 6}) {
        SCOPED_TRACE(level);
        root.scope(level, level == 4 ? "23" : level == 6 ? "15" : "");
        // Built after the scope is set, since the definition is made from the session. The second
        // report is a copy of the first, so the number of threads is the only difference between
        // the runs.
        UnitRowReport one = immunisation(root.ctx.session, ImmunisationEdition::Tree);
        one.threads = 1;
        UnitRowReport four = one;
        four.threads = 4;
        ReportSource a = AbrirBD(root.ctx, kAttentions), b = AbrirBD(root.ctx, kAttentions);
        const UnitRun x = runPasses(one, root.ctx, a), y = runPasses(four, root.ctx, b);
        // Stops here when the lengths differ, because the loop reads both lists with one index.
        ASSERT_EQ(x.rows.size(), y.rows.size());
        for (size_t i = 0; i < x.rows.size(); ++i) {
            EXPECT_EQ(x.rows[i].texts.codigo, y.rows[i].texts.codigo);
            EXPECT_EQ(x.rows[i].texts.descrip, y.rows[i].texts.descrip);
            EXPECT_EQ(x.rows[i].counts, y.rows[i].counts) << x.rows[i].texts.codigo;
        }
        // Two empty results would also be equal; this makes sure there was something to compare.
        EXPECT_GE(x.rows.size(), 2u);
    }
}

// A table whose slot columns lie in another order, the slots apart from each other,
// counts as the usual one.
TEST(Immunisation, slotColumnsInAnyOrderCountTheSame) {
    std::vector<Att> many;
    const char* places[] = {"000000011", "000000021", "000000031", "000000051", "000000041"};
    const char* slots[] = {"D90723 1  ", "D90713 2  ", "DZ2781 1  ", "DA09X     ", "D90585    ", "DZ001  ST ",
                           "RZ2061    ", "D90744 1  ", "DE119     ", "D90657    "};
    const double ages[] = {1, 55, 101, 104, 120, 130, 140};
    // The indexes move at different speeds so that places, ages and codes mix. Record 47 is at
    // 000000031, aged 101, with 90744, 90585 and Z001 in its slots.
    for (int i = 0; i < 300; ++i)
        many.push_back({places[i % 5], "15-03-2014", ages[(i / 5) % 7], i % 2 ? "F" : "M",
                        {slots[i % 10], slots[(i / 10) % 10], slots[(i / 3) % 10]}});
    const std::vector<dbf::Field>& usual = demo::findTable(demo::demoSchema(), "qor")->fields;
    // The slot columns last, codes first, then markers, then types, the sixth slot first.
    std::vector<dbf::Field> moved, codes, markers, types;
    // True for the prefix plus exactly one character, as "codigo1" for "codigo"; longer names that
    // merely begin alike stay with the ordinary columns.
    auto named = [](const dbf::Field& f, std::string_view prefix) {
        return f.name.size() == prefix.size() + 1 && dbf::sameName(std::string_view(f.name).substr(0, prefix.size()), prefix);
    };
    for (const dbf::Field& f : usual) {
        auto& to = named(f, "codigo") ? codes : named(f, "labconf") ? markers : named(f, "diagnost") ? types : moved;
        // Slot columns go in at the front of their list, which turns them round to 6, 5, ... 1,
        // while the others are added at the end and keep their order.
        to.insert(&to == &moved ? to.end() : to.begin(), f);
    }
    // If the names stopped matching, the moved table would equal the usual one and the comparison
    // would prove nothing.
    ASSERT_EQ(codes.size(), 6u);
    for (auto* part : {&codes, &markers, &types}) moved.insert(moved.end(), part->begin(), part->end());

    std::vector<UnitRun> runs;
    // The cast gives both pointers one type: `moved` is not const, and a braced list in a loop
    // needs its elements to agree.
    for (const std::vector<dbf::Field>* fields : {&usual, static_cast<const std::vector<dbf::Field>*>(&moved)}) {
        // Each layout gets a root of its own, with the same attentions written into its own
        // qor.dbf.
        QorRoot root;
        root.attentions(many, *fields);
        root.scope(5, "A");
        root.ctx.session._cnivelactual = "A";
        ReportSource src = AbrirBD(root.ctx, kAttentions);
        runs.push_back(runPasses(immunisation(root.ctx.session, ImmunisationEdition::Tree), root.ctx, src));
    }
    ASSERT_EQ(runs[0].rows.size(), runs[1].rows.size());
    // Summed over the first run only, as the second has just been compared with it; it guards
    // against two runs that agree on nothing but zeros.
    int64_t counted = 0;
    for (size_t i = 0; i < runs[0].rows.size(); ++i) {
        EXPECT_EQ(runs[0].rows[i].texts.codigo, runs[1].rows[i].texts.codigo);
        EXPECT_EQ(runs[0].rows[i].counts, runs[1].rows[i].counts) << runs[0].rows[i].texts.codigo;
        for (int64_t c : runs[0].rows[i].counts) counted += c;
    }
    EXPECT_GT(counted, 100) << "the records reach many columns";
}

}  // namespace
