// The outpatient attention report r_gene11 over small QOR tables: which attentions
// count and in which columns, the rows of each kind (bands, services, financiers; a
// blank code apart from the total row), the units of each pass at a directorate scope,
// a criterion the attention table cannot honour, a kind that is none, the sheets read
// back with openpyxl and LibreOffice, and the command's runs on the demo root.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>

#include "core/dates.h"
#include "core/settings_file.h"
#include "core/text.h"
#include "dbf/scan.h"
#include "dbf/tests/testdir.h"
#include "tools/demo/builder.h"
#include "reports/outpatient_report.h"
#include "reports/qor_tables.h"
#include "reports/record_filter.h"
#include "reports/source.h"
#include "reports/tests/desktop_stand_in.h"
#include "reports/tests/fixture.h"
#include "reports/tests/readback.h"
#include "reports/tests/stopped_run.h"
#include "dbf/tests/crash_points.h"
#include "workbook/package.h"

using namespace reports;

namespace {

namespace fs = std::filesystem;
using dbf::Field;

// An attention, by the fields the report reads; the rest blank.
struct Att {
    std::string estab = "000000001";
    std::string sexo = "M";
    std::string establec = "N", servicio = "N";
    // The default falls in the band ADULTO, 118 to 159. The defaults together make an attention
    // that counts, so a case need change just the field it is about.
    double edad = 130;   // 30 years
    // Day, month, year; inside the period of 2025 that QorRoot sets.
    std::string fecegr = "15-03-2025";
    std::string fichafam = "F0001";
    // The first slot has fields of its own because most cases touch no other; an entry 1 in the
    // map below is not read.
    std::string codigo1 = "Z001", labconf1 = "", diagnost1 = "D";
    std::map<int, std::array<std::string, 3>> slots;   // diagnost, codigo and labconf of slots 2 to 6
    std::string cod_servsa = "301201", cod_fina = "02";
};

// A root with the related tables and a session at level 4, the directorate, for 2025. The
// attentions are added apart, so a test can change the session before or after.
struct QorRoot : fixture::Root {
    QorRoot() {
        // The work tables go here, and the tests end by asking whether the folder is empty;
        // is_empty throws for a folder that does not exist.
        fs::create_directories(ctx.folders.temp);
        table("disa", {Field::character("cod_disa", 2), Field::character("desc_disa", 40)}, {{"01", "DIRESA UNO"}});
        table("red", {Field::character("cod_disa", 2), Field::character("cod_red", 2), Field::character("desc_red", 40)},
              {{"01", "02", "RED DOS"}});
        // MICRORED CUATRO has network "00": it hangs from the directorate without a network
        // between, and so gets a sheet in a pass of its own.
        table("microred",
              {Field::character("cod_disa", 2), Field::character("cod_red", 2), Field::character("cod_mic", 2),
               Field::character("desc_mic", 40)},
              {{"01", "02", "03", "MICRORED TRES"}, {"01", "00", "04", "MICRORED CUATRO"}});
        table("kabmesta", {Field::character("estcests", 10), Field::character("esttdscl", 40), Field::character("estccat", 5)},
              {{"0000000001", "HOSPITAL UNO", "II-1"}});
        table("financia", {Field::character("financia", 2), Field::character("desfina", 40), Field::numeric("estado", 1)},
              {{"02", "SIS", 1.0}, {"03", "ESSALUD", 1.0}});
        // ADULTO is stored before NIÑO, so the sheet's order cannot come from the order of the
        // file. Ages 112 to 117 lie in no band of "901"; the "902" row would hold them, and shows
        // if the wrong set were used.
        table("etareo",
              {Field::character("reporte", 3), Field::numeric("eta_cod", 2), Field::character("eta_desc", 40),
               Field::numeric("eta_ed_ini", 3), Field::numeric("eta_ed_fin", 3)},
              {{"901", 2.0, "ADULTO", 118.0, 159.0}, {"901", 1.0, "NIÑO", 1.0, 111.0}, {"902", 1.0, "OTRO", 1.0, 200.0}});
        // The four establishments differ in what they belong to: network and micronetwork,
        // micronetwork alone, neither, and network alone. They also spread over two provinces, so
        // each scope selects a different number of them.
        table("establec",
              {Field::character("cod_estab", 9), Field::character("desc_estab", 60), Field::character("cod_disa", 2),
               Field::character("cod_red", 2), Field::character("cod_mic", 2), Field::character("cod_dpto", 2),
               Field::character("cod_prov", 2), Field::character("cod_dist", 2)},
              {{"000000001", "PUESTO UNO", "01", "02", "03", "15", "01", "01"},
               {"000000002", "PUESTO DOS", "01", "00", "04", "15", "01", "02"},
               {"000000003", "PUESTO TRES", "01", "00", "00", "15", "02", "01"},
               {"000000004", "PUESTO CUATRO", "01", "02", "00", "15", "02", "02"}});
        // Services and financiers without a row here, such as "309999" and "07", are used by the
        // test on threads.
        table("tablaups", {Field::character("cod_servsa", 6), Field::character("desc_servs", 60)},
              {{"301201", "MEDICINA GENERAL"}, {"302303", "PEDIATRIA"}});
        table("dpto", {Field::character("cod_dpto", 2), Field::character("desc_dpto", 40)}, {{"15", "LIMA"}});
        table("prov", {Field::character("cod_dpto", 2), Field::character("cod_prov", 2), Field::character("desc_prov", 40)},
              {{"15", "01", "LIMA"}, {"15", "02", "BARRANCA"}});
        table("dist",
              {Field::character("cod_dpto", 2), Field::character("cod_prov", 2), Field::character("cod_dist", 2),
               Field::character("desc_dist", 40)},
              {{"15", "01", "01", "LIMA"}, {"15", "01", "02", "ANCON"}, {"15", "02", "01", "BARRANCA"}, {"15", "02", "02", "PARAMONGA"}});
        table("tabetnia", {Field::character("cod_etni", 2), Field::character("desc_etni", 40)}, {{"01", "QUECHUA"}});
        table("mstrpers", {Field::numeric("plaza", 8), Field::character("nombre", 40)}, {{1.0, "PERSONA"}});
        core::Session& s = ctx.session;
        s.vm._vmfechaini = {2025, 1, 1};
        s.vm._vmfechafin = {2025, 12, 31};
        s.vm._vmnivel = 4;
        s._cdisa = "01";
        s._centinombre = "DIRESA UNO";
        s._cperiodo = "01-ENERO AL 31-DICIEMBRE 2025";
    }

    // Writes the qor table with one record per Att. Fields and values are built in two separate
    // lists that must keep the same order.
    void attentions(const std::vector<Att>& list) {
        std::vector<Field> f;
        for (int n = 1; n <= 6; ++n) {
            // The three fields of a slot lie side by side, 1 + 6 + 3 bytes, and slot follows slot.
            // The cases about text running over two fields, or from one slot to the next, depend
            // on this layout.
            f.push_back(Field::character("diagnost" + std::to_string(n), 1));
            f.push_back(Field::character("codigo" + std::to_string(n), 6));
            f.push_back(Field::character("labconf" + std::to_string(n), 3));
        }
        for (Field x : {Field::numeric("edad", 3), Field::character("sexo", 1), Field::character("cod_estab", 9),
                        Field::character("establec", 1), Field::character("servicio", 1), Field::character("fichafam", 20),
                        Field::character("cod_servsa", 6), Field::character("cod_fina", 2), Field::numeric("plaza", 8),
                        Field::character("cod_etni", 2), Field::date("fecegr"), Field::character("renipress", 10)})
            f.push_back(x);
        std::vector<std::vector<dbf::Value>> rows;
        for (const Att& a : list) {
            std::vector<dbf::Value> r;
            for (int n = 1; n <= 6; ++n) {
                // Slot 1 comes from the named fields; the others come from the map and stay blank
                // where it has no entry.
                const auto other = a.slots.find(n);
                for (int k = 0; k < 3; ++k)
                    r.push_back(n == 1                  ? std::array<std::string, 3>{a.diagnost1, a.codigo1, a.labconf1}[k]
                                : other != a.slots.end() ? other->second[k]
                                                         : std::string());
            }
            // In the order of the second field list above. The last value, renipress, is the
            // nine-digit establishment code with a 0 in front, the ten-digit form that the
            // session's _ccodestab uses.
            for (dbf::Value v : {dbf::Value(a.edad), dbf::Value(a.sexo), dbf::Value(a.estab), dbf::Value(a.establec),
                                 dbf::Value(a.servicio), dbf::Value(a.fichafam), dbf::Value(a.cod_servsa),
                                 dbf::Value(a.cod_fina), dbf::Value(1.0), dbf::Value("01"), dbf::Value(a.fecegr),
                                 dbf::Value("0" + a.estab)})
                r.push_back(v);
            rows.push_back(r);
        }
        table("qor", f, rows);
    }

    std::map<std::string, test::Sheets> read(const ReportOutcome& out) { return test::openpyxl({out.workbook}); }
};

// The six counts of a sheet row, B to G.
std::vector<std::string> counts(const test::Sheets& s, const std::string& sheet, int row) {
    // B to D are the people attended (total, male, female) and E to G the attentions in the same
    // order.
    std::vector<std::string> v;
    for (const char* col : {"B", "C", "D", "E", "F", "G"}) v.push_back(s.at(sheet, col + std::to_string(row)));
    return v;
}

// Changes one thing at a time in an attention that counts and looks at the total row, or at
// whether there is a workbook at all.
TEST(OutpatientReport, WhichAttentionsCountAndWhere) {
    // Each case is the one attention of the establishment of the scope.
    struct Case {
        const char* what;
        Att att;
        // A new or returning attention counts in both halves; a continuing one gives {"0", "0",
        // "0", "1", "1", "0"}, an attention but no new person attended.
        std::vector<std::string> row;   // B..G of the total row; empty: left out
    };
    // The establishment is set before the change is applied, so a case could still replace it.
    auto with = [](auto change) {
        Att a;
        a.estab = "000000003";
        change(a);
        return a;
    };
    // Many exclusions stand next to a near miss that must count: 99344 beside 993441, AE beside
    // AEX, APP at the start beside XAPP. In the case with "993" and then "4", "4", the bytes in
    // the record do read 99344, but across two slots.
    const std::vector<Case> cases = {
        {"male, new", with([](Att&) {}), {"1", "1", "0", "1", "1", "0"}},
        {"female, returning", with([](Att& a) { a.sexo = "F", a.establec = "R"; }), {"1", "0", "1", "1", "0", "1"}},
        {"continuing: an attention only", with([](Att& a) { a.establec = "C"; }), {"0", "0", "0", "1", "1", "0"}},
        {"blank sex is female", with([](Att& a) { a.sexo = ""; }), {"1", "0", "1", "1", "0", "1"}},
        {"lower-case m is female", with([](Att& a) { a.sexo = "m"; }), {"1", "0", "1", "1", "0", "1"}},
        {"blank attendance", with([](Att& a) { a.establec = ""; }), {}},
        {"other attendance", with([](Att& a) { a.establec = "X"; }), {}},
        {"only the service's attendance is N", with([](Att& a) { a.establec = "", a.servicio = "N"; }), {}},
        {"family file APP", with([](Att& a) { a.fichafam = "APP01"; }), {}},
        {"family file AMS", with([](Att& a) { a.fichafam = "AMS"; }), {}},
        {"family file AAA", with([](Att& a) { a.fichafam = "AAA9"; }), {}},
        {"APP later in the file", with([](Att& a) { a.fichafam = "XAPP"; }), {"1", "1", "0", "1", "1", "0"}},
        {"procedure 99344", with([](Att& a) { a.codigo1 = "99344"; }), {}},
        {"code 993441", with([](Att& a) { a.codigo1 = "993441"; }), {"1", "1", "0", "1", "1", "0"}},
        {"marker AE", with([](Att& a) { a.labconf1 = "AE"; }), {}},
        {"marker AEX", with([](Att& a) { a.labconf1 = "AEX"; }), {"1", "1", "0", "1", "1", "0"}},
        // The other slots, to the last bytes of the last one; a slot's three fields read as
        // one text, but no text runs on into the next slot.
        {"procedure 99344 in the last slot", with([](Att& a) { a.slots[6] = {"D", "99344", ""}; }), {}},
        {"marker AE at the very end", with([](Att& a) { a.slots[6] = {"D", "Z001", "AE"}; }), {}},
        {"marker AE in a middle slot", with([](Att& a) { a.slots[4] = {"R", "90708", "AE"}; }), {}},
        {"99344 over two fields of a slot", with([](Att& a) { a.slots[3] = {"9", "9344", ""}; }), {}},
        {"AE over two fields of a slot", with([](Att& a) { a.slots[2] = {"A", "E", ""}; }), {}},
        {"A at a slot's end, E in the next", with([](Att& a) { a.slots[2] = {"D", "Z001", "  A"}, a.slots[3] = {"E", "", ""}; }),
         {"1", "1", "0", "1", "1", "0"}},
        {"9934 at a slot's end, 4 in the next",
         with([](Att& a) { a.slots[4] = {"D", "Z001", "993"}, a.slots[5] = {"4", "4", ""}; }), {"1", "1", "0", "1", "1", "0"}},
        {"codes ending in 44 and 4", with([](Att& a) { a.slots[5] = {"D", "99444", "44"}, a.slots[6] = {"P", "90744", "4"}; }),
         {"1", "1", "0", "1", "1", "0"}},
        {"age in no band", with([](Att& a) { a.edad = 115; }), {}},
        {"outside the period", with([](Att& a) { a.fecegr = "31-12-2024"; }), {}},
    };
    for (const Case& c : cases) {
        // A fresh root per case, so neither attentions nor workbooks of the case before are left.
        QorRoot root;
        root.ctx.session.vm._vmnivel = 1;
        // Ten digits for the establishment 000000003 of the cases.
        root.ctx.session._ccodestab = "0000000003";
        root.attentions({c.att});
        const ReportOutcome out = r_gene11(root.ctx, FilterView{}, "A");
        // A pass without attentions gets no sheet: no workbook at all.
        EXPECT_EQ(out.end == ReportEnd::Shown, !c.row.empty()) << c.what;
        // Without a workbook there is nothing to read; a wrong outcome has been reported by the
        // line above.
        if (out.end == ReportEnd::Shown) {
            auto read = root.read(out)[out.workbook.string()];
            // A sheet is named by the number of its pass and the unit. Row 10 is the total and row
            // 11 the first band, and with one attention the two must agree.
            EXPECT_EQ(counts(read, "0 PUESTO TRES", 10), c.row) << c.what;
            EXPECT_EQ(counts(read, "0 PUESTO TRES", 11), c.row) << c.what << ": its band's row";
        }
        // The age outside the bands is reported to the user, right-aligned in ten characters, and
        // the attention is left out.
        if (std::string(c.what) == "age in no band") {
            EXPECT_TRUE(root.ui.saw("       115"));
        }
        // Holds for the cases without a workbook too: the work table goes either way.
        EXPECT_TRUE(fs::is_empty(root.ctx.folders.temp)) << c.what;
    }
}

TEST(OutpatientReport, EachKindHasItsRowsUnderTheUnitsTotal) {
    QorRoot root;
    root.ctx.session.vm._vmnivel = 1;
    root.ctx.session._cdisa = "";
    root.ctx.session._ccodestab = "0000000001";
    root.ctx.session._centinombre = "PUESTO UNO";
    // Both attendance fields get the same mark, so the total row is the same for the three kinds
    // whichever of the two a kind reads.
    auto att = [](std::string servsa, std::string fina, double edad, std::string sexo, std::string type) {
        Att a;
        a.cod_servsa = servsa, a.cod_fina = fina, a.edad = edad, a.sexo = sexo, a.establec = a.servicio = type;
        return a;
    };
    // Five attentions, of which the "C" one brings no person attended: 4 attended, 2 male and 2
    // female, against 5 attentions, 3 male and 2 female.
    root.attentions({att("302303", "03", 105, "F", "N"), att("301201", "02", 130, "M", "N"), att("301201", "", 131, "M", "C"),
                     att("", "02", 140, "F", "R"), att("301201", "02", 20, "M", "N")});
    struct Row {
        std::string a, b, c, d, e, f, g;
    };
    struct Case {
        std::string kind, heading, title1, title2;
        std::vector<Row> rows;
    };
    // The same attentions split three ways. The blank financier is the "C" attention, hence 0
    // attended and 1 attention. Rows follow the code and not the name: SIS, "02", stands before
    // ESSALUD, "03", and the blank code comes first.
    const std::vector<Case> cases = {
        {"A", "GRUPO ETAREO", "NUMERO DE ATENDIDOS Y ATENCIONES AL ESTABLECIMIENTO POR SEXO", "SEGÚN GRUPO ETAREO",
         {{"TOTAL GENERAL ...", "4", "2", "2", "5", "3", "2"},
          {"NIÑO", "2", "1", "1", "2", "1", "1"},
          {"ADULTO", "2", "1", "1", "3", "2", "1"}}},
        {"B", "UPS", "NUMERO DE ATENDIDOS Y ATENCIONES POR SERVICIO", "SEGÚN SEXO",
         {{"TOTAL GENERAL ...", "4", "2", "2", "5", "3", "2"},
          {"", "1", "0", "1", "1", "0", "1"},
          {"MEDICINA GENERAL", "2", "2", "0", "3", "3", "0"},
          {"PEDIATRIA", "1", "0", "1", "1", "0", "1"}}},
        {"C", "FINANCIADORES", "NUMERO DE ATENDIDOS Y ATENCIONES AL SERVICIO POR SEXO", "SEGÚN FINANCIADORES",
         {{"TOTAL GENERAL ...", "4", "2", "2", "5", "3", "2"},
          {"", "0", "0", "0", "1", "1", "0"},
          {"SIS", "3", "2", "1", "3", "2", "1"},
          {"ESSALUD", "1", "0", "1", "1", "0", "1"}}},
    };
    for (const Case& c : cases) {
        root.ui.shown.clear();
        const ReportOutcome out = r_gene11(root.ctx, FilterView{}, c.kind);
        ASSERT_EQ(out.end, ReportEnd::Shown) << c.kind;
        const test::Looks look = test::looks(out.workbook, 1);
        // ASSERT, because the cells are looked up under this sheet name further on.
        ASSERT_EQ(look.sheets, std::vector<std::string>{"0 PUESTO UNO"}) << c.kind;
        auto read = root.read(out)[out.workbook.string()];
        const std::string s = "0 PUESTO UNO";
        EXPECT_EQ(read.at(s, "A2"), "PUESTO UNO");
        EXPECT_EQ(read.at(s, "A3"), c.title1);
        EXPECT_EQ(read.at(s, "A4"), c.title2);
        EXPECT_EQ(read.at(s, "B7"), "ATENDIDOS");
        EXPECT_EQ(read.at(s, "E7"), "ATENCIONES");
        EXPECT_EQ(read.at(s, "A8"), c.heading);
        EXPECT_EQ(read.at(s, "B8") + read.at(s, "C8") + read.at(s, "D8"), "TOTALMASCULINOFEMENINO");
        EXPECT_EQ(look.merges.at(s), (std::vector<std::string>{"A3:G3", "A4:G4", "A5:G5", "B7:D7", "E7:G7"}));
        for (size_t i = 0; i < c.rows.size(); ++i) {
            // The total is row 10 and the unit's rows follow without a gap.
            const int r = static_cast<int>(10 + i);
            const Row& w = c.rows[i];
            EXPECT_EQ(read.at(s, "A" + std::to_string(r)), w.a) << c.kind << " row " << r;
            EXPECT_EQ(counts(read, s, r), (std::vector<std::string>{w.b, w.c, w.d, w.e, w.f, w.g})) << c.kind << " row " << r;
        }
        // Asks for column B and not A, since a row with a blank code has an empty name in A but
        // does have counts.
        EXPECT_FALSE(read.has(s, "B" + std::to_string(10 + c.rows.size()))) << c.kind;
    }
}

// Runs kind A at each of the eight levels and checks which sheets come out, how the first is
// labelled and how many attentions it holds.
TEST(OutpatientReport, EachScopeGetsTheSheetsOfItsPasses) {
    struct Case {
        // 1 is an establishment, 2 a micronetwork, 3 a network, 4 a directorate, 5 the whole
        // country, 6 a department, 7 a province and 8 a district.
        double nivel;
        std::string disa, red, mred, estab, dpto, prov, dist, centinombre;
        // The number in front is the pass. Level 4 shows four: the directorate, its networks, the
        // micronetworks without a network, and the establishments without either.
        std::vector<std::string> sheets;
        std::string a2;       // A2 of the first sheet
        // For example, network 02 holds establishments 1 and 4, so 2; province 02 holds 3 and 4,
        // so 2; the directorate holds the four that establec knows.
        std::string total;    // E10 of the first sheet: the attentions of the scope
    };
    // One attention in each of the four establishments and one in an establishment that
    // `establec` lacks, which only the whole scope reaches. Below the national scope the
    // first sheet is named after its unit, not after the scope caption in A1.
    const std::vector<Case> cases = {
        {5, "", "", "", "", "", "", "", "- - -", {"0 - - -", "1 DIRESA UNO"}, "(TODOS)", "5"},
        {4, "01", "", "", "", "", "", "", "DIRESA UNO",
         {"0 DIRESA UNO", "1 RED DOS", "2 MICRORED CUATRO", "3 PUESTO TRES"}, "TODA LA DIRESA/DISA", "4"},
        {3, "01", "02", "", "", "", "", "", "RED: RED DOS", {"0 RED DOS", "1 MICRORED TRES", "2 PUESTO CUATRO"},
         "TODA LA RED", "2"},
        {2, "01", "02", "03", "", "", "", "", "MICRORED: MICRORED TRES", {"0 MICRORED TRES", "1 PUESTO UNO"},
         "TODA LA MICRORED", "1"},
        {1, "", "", "", "0000000002", "", "", "", "PUESTO DOS", {"0 PUESTO DOS"}, "PUESTO DOS", "1"},
        {6, "", "", "", "", "15", "", "", "LIMA", {"0 LIMA", "1 LIMA", "2 BARRANCA"}, "TODO EL DEPARTAMENTO", "4"},
        {7, "", "", "", "", "15", "02", "", "LIMA - BARRANCA", {"0 BARRANCA", "1 BARRANCA", "2 PARAMONGA"},
         "TODA LA PROVINCIA", "2"},
        {8, "", "", "", "", "15", "01", "02", "LIMA - LIMA - ANCON", {"0 ANCON", "1 PUESTO DOS"},
         "TODO EL DISTRITO", "1"},
    };
    for (const Case& c : cases) {
        QorRoot root;
        std::vector<Att> list;
        // 000000009 is the one that establec lacks; at level 5 it makes the total 5 and not 4.
        for (const char* e : {"000000001", "000000002", "000000003", "000000004", "000000009"}) {
            Att a;
            a.estab = e;
            list.push_back(a);
        }
        root.attentions(list);
        core::Session& s = root.ctx.session;
        s.vm._vmnivel = c.nivel;
        s._cdisa = c.disa, s._cred = c.red, s._cmred = c.mred, s._ccodestab = c.estab;
        s._cdpto = c.dpto, s._cprov = c.prov, s._cdist = c.dist, s._centinombre = c.centinombre;
        // The scope's terms on the establishment table, worked out once per row of it,
        // pass the attentions the whole filter passes (a code it lacks among them).
        {
            // A source of its own, compared record by record and closed at the end of the block,
            // before the report runs.
            ReportSource ladata(root.ctx.tables, kAttentions);
            const RowFilter scope = ladata.compile(FilterCad(s).periodAndScope());
            const StoredText cod_estab = StoredText::of(ladata.schema(), "cod_estab");
            const RelatedTable& establec = ladata.qor()->establec;
            const std::optional<std::vector<char>> byRow = scope.relatedByRow(establec, cod_estab);
            // The flags are dereferenced in the loop, so a scope that cannot be worked out per row
            // ends the test here.
            ASSERT_TRUE(byRow) << c.nivel;
            for (size_t i = 0; i < ladata.table().recordCount(); ++i) {
                // Kept in a variable because the calls below work on pointers into its bytes.
                const std::string row = ladata.table().readRaw(i);
                const int e = establec.findRaw(cod_estab.get(row.data()), ladata.schema().codePage());
                // The vector has one flag per row of establec and one more at the end, index
                // size(), for codes not found there; findRaw answers those with a negative number.
                const bool perRow = (*byRow)[e < 0 ? establec.size() : static_cast<size_t>(e)] != 0;
                // The split test, the attention's own terms and the flag of its establishment,
                // must give the same answer as the whole filter on the record.
                EXPECT_EQ(scope.ownTermsPass(row.data()) && perRow, scope.test(row.data())) << c.nivel << " row " << i;
            }
        }
        const ReportOutcome out = r_gene11(root.ctx, FilterView{}, "A");
        ASSERT_EQ(out.end, ReportEnd::Shown) << c.nivel;
        const test::Looks look = test::looks(out.workbook, 1);
        EXPECT_EQ(look.sheets, c.sheets) << c.nivel;
        auto read = root.read(out)[out.workbook.string()];
        EXPECT_EQ(read.at(c.sheets[0], "A2"), c.a2) << c.nivel;
        EXPECT_EQ(read.at(c.sheets[0], "E10"), c.total) << c.nivel;
        // The passes go through networks and micronetworks, so this checks that the session's
        // scope after the run is the one the user chose.
        EXPECT_EQ(std::vector<std::string>({s._cred, s._cmred}), std::vector<std::string>({c.red, c.mred})) << c.nivel;
        EXPECT_EQ(s.vm._vmnivel, c.nivel);
        // This scope has a sheet from each of four passes; the first and the last are read from
        // the LibreOffice conversion.
        if (c.nivel == 4) {
            const auto lo = test::libreOffice({out.workbook}, fs::path(root.ctx.folders.root) / "csv");
            EXPECT_EQ(lo.at(out.workbook, "0 DIRESA UNO", "A3"), "NUMERO DE ATENDIDOS Y ATENCIONES AL ESTABLECIMIENTO POR SEXO");
            EXPECT_EQ(lo.at(out.workbook, "3 PUESTO TRES", "A10"), "TOTAL GENERAL ...");
        }
    }
}

// The one attention is of 2025 and the period is 2024, so nothing is selected. At the national
// level the sheet is still made, with its headings but without even a total row, whereas an
// establishment without attentions gives no workbook.
TEST(OutpatientReport, TheNationalPassWritesItsSheetEvenWithoutAttentions) {
    QorRoot root;
    root.attentions({Att{}});
    root.ctx.session.vm._vmnivel = 5;
    root.ctx.session._cdisa = "";
    root.ctx.session._centinombre = "- - -";
    root.ctx.session.vm._vmfechaini = {2024, 1, 1};
    root.ctx.session.vm._vmfechafin = {2024, 12, 31};
    const ReportOutcome out = r_gene11(root.ctx, FilterView{}, "B");
    ASSERT_EQ(out.end, ReportEnd::Shown);
    EXPECT_EQ(test::looks(out.workbook, 1).sheets, std::vector<std::string>{"0 - - -"});
    auto read = root.read(out)[out.workbook.string()];
    EXPECT_EQ(read.at("0 - - -", "A8"), "UPS");
    EXPECT_FALSE(read.has("0 - - -", "A10"));
}

// Two ways to end without a workbook: a saved criterion the attentions have no field for, which is
// told to the user in one message, and a kind other than "A", "B" or "C", which ends without one.
TEST(OutpatientReport, ACriterionWithoutAFieldOrAKindThatIsNoneMakesNoWorkbook) {
    struct Case {
        const char* what;
        std::string kind;
        // A plain function pointer is enough, as the lambdas capture nothing.
        void (*set)(core::ReportSettings&);
        bool message;
    };
    const std::vector<Case> cases = {
        {"professional group", "A", [](core::ReportSettings& vm) { vm._vmgrupoprofesional = "05"; }, true},
        {"one professional", "B", [](core::ReportSettings& vm) { vm._vmpersonal = "14455667701"; }, true},
        {"physicians only", "C", [](core::ReportSettings& vm) { vm._vmgrupomedicos = true; }, true},
        {"ethnic group", "A", [](core::ReportSettings& vm) { vm._vmgrupoetnico = "02"; }, true},
        {"lower-case kind", "a", [](core::ReportSettings&) {}, false},
        {"no kind", "", [](core::ReportSettings&) {}, false},
    };
    for (const Case& c : cases) {
        QorRoot root;
        // This attention would count with the session as QorRoot leaves it, so the missing
        // workbook is due to the case and not to an empty table.
        root.attentions({Att{}});
        c.set(root.ctx.session.vm);
        const ReportOutcome out = r_gene11(root.ctx, FilterView{}, c.kind);
        EXPECT_EQ(out.end, ReportEnd::NotShown) << c.what;
        EXPECT_TRUE(out.workbook.empty()) << c.what;
        // Exactly one message, so the criterion is not reported again for each pass.
        EXPECT_EQ(root.ui.texts("message").size(), c.message ? 1u : 0u) << c.what;
        EXPECT_TRUE(root.ui.texts("open").empty()) << c.what;
        EXPECT_TRUE(fs::is_empty(root.ctx.folders.temp)) << c.what;
    }
}

// Ctrl-C or a SIGTERM while a pass writes its sheets end the run through its clean-up:
// the pass's work table goes.
TEST(OutpatientReport, ARunStoppedByTheUserLeavesNoWorkTable) {
    crash::letStopsThrough();
    for (int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig);
        QorRoot root;
        root.attentions({Att{}});
        const int status = test::stoppedRun(root.ctx, "Generando: ", sig, [](core::Context& ctx) {
            r_gene11(ctx, FilterView{}, "A");
        });
        // The status is in the form wait gives. The process must end by the signal itself and not
        // by an exit code, and WTERMSIG has a meaning only when WIFSIGNALED holds.
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), sig);
        // The work table is removed even though the run did not reach its normal end.
        EXPECT_TRUE(fs::is_empty(root.ctx.folders.temp));
    }
}

// Two attentions of one establishment differ in service and financier. Choosing service 302303
// must leave the second alone: a total of 1, and ESSALUD in the first row below it, with no row
// for SIS.
TEST(OutpatientReport, CriteriaOnTheAttentionsOwnFieldsSelect) {
    QorRoot root;
    root.ctx.session.vm._vmnivel = 1;
    root.ctx.session._ccodestab = "0000000001";
    Att other;
    other.cod_servsa = "302303";
    other.cod_fina = "03";
    root.attentions({Att{}, other});
    root.ctx.session.vm._vmservicio = "302303";
    const ReportOutcome out = r_gene11(root.ctx, FilterView{}, "C");
    ASSERT_EQ(out.end, ReportEnd::Shown);
    auto read = root.read(out)[out.workbook.string()];
    const std::string s = test::looks(out.workbook, 1).sheets.at(0);
    EXPECT_EQ(read.at(s, "E10"), "1");
    EXPECT_EQ(read.at(s, "A11"), "ESSALUD");
}

// Attentions enough for several ranges, read on several threads: the workbooks and the
// messages of one thread, for each kind.
TEST(OutpatientReport, ReadOnThreadsWritesWhatOneThreadWrites) {
    QorRoot root;
    std::vector<Att> list;
    static const char* const estab[] = {"000000001", "000000002", "000000003", "000000004", "000000009"};
    static const char* const servsa[] = {"301201", "302303", "", "309999", "301201"};
    static const char* const fina[] = {"02", "03", "", "07", "02", "02"};
    // Different divisors mix the properties, so exclusions, blank codes and codes without a
    // description fall on records all over the table and not in one range.
    for (int i = 0; i < 90000; ++i) {
        Att a;
        a.estab = estab[(i / 53 + i % 3) % 5];   // runs of one establishment, and some apart
        a.sexo = i % 3 ? "M" : "F";
        // The first divisor that fits wins: record 143, a multiple of 11 and 13, is "C". The "X"
        // ones do not count at all.
        a.establec = a.servicio = i % 11 == 0 ? "C" : i % 13 == 0 ? "R" : i % 17 == 0 ? "X" : "N";
        // 250 is beyond the last band; the others run from 100 to 159, so 112 to 117 fall in the
        // gap between the two bands as well.
        a.edad = i % 97 == 0 ? 250 : 100 + i % 60;   // some in no band
        a.fecegr = i % 23 == 0 ? "15-03-2024" : "15-03-2025";
        a.fichafam = i % 29 == 0 ? "APP01" : "F0001";
        a.codigo1 = i % 31 == 0 ? "99344" : "Z001";
        a.cod_servsa = servsa[(i / 7) % 5];
        a.cod_fina = fina[(i / 5) % 6];
        list.push_back(a);
    }
    root.attentions(list);
    dbf::Table t = dbf::Table::open(root.ctx.folders.data + "qor.dbf");
    // Deleted records are spread through the table too: 0, 997, 1994 and so on, 91 of them.
    for (size_t i = 0; i < list.size(); i += 997) t.markDeleted(i);
    // Without this the comparison could be between two runs on one thread and would prove nothing.
    ASSERT_GT(dbf::Scan(t).threads(), 1u);
    for (const char* kind : {"A", "B", "C"}) {
        SCOPED_TRACE(kind);
        std::vector<std::string> said[2];
        std::map<std::string, std::string> parts[2];
        // Index 0 of said and parts keeps the run held to one thread, index 1 the run with limit
        // 0, which is also the value put back after each run.
        for (unsigned threads : {1u, 0u}) {
            dbf::setScanThreadLimit(threads);
            // The messages gather in the root, so they are cleared to compare one run with one
            // run.
            root.ui.shown.clear();
            const ReportOutcome out = r_gene11(root.ctx, FilterView{}, kind);
            // Put back before the ASSERT, which may leave the test and would otherwise pass the
            // limit on to later tests.
            dbf::setScanThreadLimit(0);
            ASSERT_EQ(out.end, ReportEnd::Shown);
            said[threads == 0] = root.ui.texts("status");
            // Compares the parts inside the workbook by name and content, not the file as a whole.
            parts[threads == 0] = workbook::readPackage(out.workbook);
        }
        EXPECT_EQ(said[0], said[1]);
        // Equal lists would also be two empty ones; this shows that the progress messages were
        // really given.
        EXPECT_GT(std::count_if(said[0].begin(), said[0].end(),
                                [](const std::string& m) { return m.find("Contabilizando") != std::string::npos; }),
                  20);
        // A plain truth check: EXPECT_EQ would print both workbooks in full on a difference.
        EXPECT_TRUE(parts[0] == parts[1]) << "the workbooks differ";
        if (std::string(kind) == "A")
            EXPECT_TRUE(std::count(said[0].begin(), said[0].end(), "       250") > 10) << "ages no band holds";
    }
}

// Runs the program itself on a demo root, where the other tests call r_gene11 directly, and so
// covers the way from the program's name to the kind.
TEST(OutpatientReport, TheCommandRunsEachKindOnTheDemoRoot) {
    // Stands in for the desktop while it lives, so it is declared for the whole test.
    const test::DesktopStandIn desktop;
    TestDir dir;
    const std::string root = dir.file("vak");
    demo::buildDemoRoot(root);
    // Default criteria for the current year; the sheet they give is the national one, "0 - - -".
    core::writeSettingsFile(root + "/vak_app.mem", core::restoreSettings({}, core::today().year));
    struct Run {
        const char* program;
        const char* heading;
    };
    const std::vector<Run> runs = {{"r_gene11_A", "GRUPO ETAREO"}, {"r_gene11_B", "UPS"}, {"r_gene11_C", "FINANCIADORES"}};
    std::vector<fs::path> made;
    for (const Run& run : runs) {
        std::string output;
        ASSERT_EQ(workbook::test::run({VAK_OUTPATIENT, run.program, root}, &output), 0) << output;
        std::vector<fs::path> books;
        for (const auto& e : fs::directory_iterator(fs::path(root) / "Reportes")) books.push_back(e.path());
        // One run adds one workbook. The new one is then found as the path not yet in made,
        // because the order of a directory listing is not fixed.
        ASSERT_EQ(books.size(), made.size() + 1) << run.program;
        for (const fs::path& p : books)
            if (std::find(made.begin(), made.end(), p) == made.end()) made.push_back(p);
        auto read = test::openpyxl({made.back()})[made.back().string()];
        EXPECT_EQ(read.at("0 - - -", "A8"), run.heading);
        EXPECT_EQ(read.at("0 - - -", "A10"), "TOTAL GENERAL ...");
        // The demo root has attentions in the current year, so a total of 0 would mean that the
        // criteria or the reading went wrong.
        EXPECT_GT(std::stoi(read.at("0 - - -", "E10")), 0) << run.program;
        EXPECT_TRUE(fs::is_empty(fs::path(root) / "Temp"));
    }
    // The three workbooks are converted together at the end, after each has been checked with
    // openpyxl.
    const test::Shown shown = test::libreOffice(made, dir.file("csv"));
    for (size_t i = 0; i < made.size(); ++i) EXPECT_EQ(shown.at(made[i], "0 - - -", "A10"), "TOTAL GENERAL ...") << made[i];
}

}  // namespace
