// The unit-row frame on its own: the passes of each scope level, the unit lists and
// their restrictions, the row codes that nest the units, the marked establishment
// rows, the records without a master row, and a work table that never outlives its run.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "core/text.h"
#include "reports/tests/morbidity_root.h"
#include "reports/tests/readback.h"
#include "reports/tests/unit_root.h"
#include "reports/unit_rows.h"
#include "workbook/format.h"
#include "workbook/workbook.h"

using namespace reports;
using reports::test::Rec;
using reports::test::UnitRoot;

namespace {

namespace fs = std::filesystem;

// A row as the sheet shows it after the sort: code, description, its one count.
struct Row {
    std::string codigo, descrip;
    int64_t count;
    bool operator==(const Row&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Row& r) { return o << r.codigo << " | " << r.descrip << " | " << r.count; }

// A report of the frame that counts each record once in col001 of its rows, into a
// template of its own: the scope caption in A1, the date in B1, rows from A5.
UnitRowReport counting(const core::Session& s) {
    UnitRowReport r;
    r.program = "r_prueba";
    r.templateName = "R99_Unidades";
    r.filtered = false;
    r.countColumns = 1;
    r.countingDate = "fecegr";
    r.passes = standardPasses(s);
    r.counter = [](const ReportSource&, const UnitRun&) {
        return Counter([](const dbf::RowView&, const Place&, const CountTargets& to) {
            ++to.row[0];
        });
    };
    r.headerSheet = r.rowsSheet = "Hoja1";
    r.header = [](const ReportRun& run) { return std::vector<HeaderCell>{HeaderCell::at("A1", run.ctx.session._centinombre)}; };
    r.dateCell = workbook::parseCell("B1");
    r.firstRow = 5;
    r.columns = {{"codigo", "codigo", 15}, {"descrip", "descrip", 30}, {"filler", "filler", 0}, {"col001", "-", 6}};
    r.sortTo = 5;
    return r;
}

void writeTemplate(UnitRoot& root) {
    workbook::Workbook t;
    workbook::Sheet& s = t.addSheet("Hoja1");
    s.setText("A4", "Código");
    s.setText("E5", "de la plantilla");
    t.saveTemplate(fs::path(root.root) / "Plantillas" / "R99_Unidades.xltx");
}

std::vector<Row> rows(UnitRoot& root, const UnitRowReport& r) {
    ReportSource src = r.filtered ? AbrirBD(root.ctx, "egresos") : AbrirBD_materno(root.ctx, "egresos");
    UnitRun run = runPasses(r, root.ctx, src);
    std::vector<Row> out;
    for (const WorkRow& w : run.rows) out.push_back({core::rtrim(w.texts.codigo), w.texts.descrip, w.counts[0]});
    std::stable_sort(out.begin(), out.end(), [](const Row& a, const Row& b) { return a.codigo < b.codigo; });
    return out;
}

std::vector<Rec> records() {
    auto at = [](const char* estab, const char* day) {
        Rec r;
        r.renipress = estab;
        r.fecegr = day;
        return r;
    };
    return {at("0000000011", "15-03-2016"), at("0000000012", "15-03-2016"), at("0000000012", "20-03-2016"),
            at("0000000021", "15-03-2016"), at("0000000031", "15-03-2016"), at("0000000032", "15-04-2016"),
            at("0000000041", "15-03-2016"), at("0000000099", "15-03-2016"), at("0000000025", "10-03-2016")};
}

TEST(UnitRowFrame, StandardPassTable) {
    struct Case {
        int level;
        const char* breakdown;
        std::vector<int> passes;
    };
    const Case cases[] = {{5, "A", {4}}, {5, "G", {6}}, {4, "A", {3, 2, 1}}, {3, "A", {2, 1}}, {2, "A", {1}},
                          {1, "A", {1}}, {6, "G", {7, 8}}, {7, "G", {8}},    {8, "G", {8}},    {9, "A", {}}};
    for (const Case& c : cases) {
        core::Session s;
        s.vm._vmnivel = c.level;
        s._cnivelactual = c.breakdown;
        EXPECT_EQ(standardPassLevels(s), c.passes) << c.level << c.breakdown;
    }
}

TEST(UnitRowFrame, EachUnitNestsUnderTheUnitThatHoldsIt) {
    UnitRoot root;
    root.records("egresos", records());
    root.scope(4, "23");
    // Network rows hold their micro-networks' sums, each of these its establishments';
    // the establishment whose records all lie outside the period has no row, its
    // micro-network a row of zeros; the other directorate and the record without a
    // master row count nowhere.
    const std::vector<Row> want = {
        {"_2301", "_RED RED UNO", 5},
        {"_230101", "___MICRORED MR UNO UNO", 3},
        {"_230101 / 11", "_____HOSPITAL ONCE", 1},
        {"_230101 / 12", "_____HOSPITAL DOCE", 2},
        {"_230102", "___MICRORED MR UNO DOS", 2},
        {"_230102 / 21", "_____CENTRO VEINTIUNO", 1},
        {"_230102 / 25", "_____INSTITUTO VEINTICINCO", 1},
        {"_2302", "_RED RED DOS", 1},
        {"_230201", "___MICRORED MR DOS UNO", 1},
        {"_230201 / 31", "_____HOSPITAL TREINTAIUNO", 1},
        {"_230202", "___MICRORED MR DOS DOS", 0},
    };
    EXPECT_EQ(rows(root, counting(root.ctx.session)), want);
}

TEST(UnitRowFrame, RowsOfEachScope) {
    struct Case {
        const char* name;
        std::function<void(UnitRoot&)> scope;
        std::vector<Row> rows;
    };
    const Case cases[] = {
        {"one establishment, though others share its micro-network",
         [](UnitRoot& r) { r.scope(1, "23", "01", "01", "0000000011"); },
         {{"_230101 / 11", "_____HOSPITAL ONCE", 1}}},
        {"a micro-network", [](UnitRoot& r) { r.scope(2, "23", "01", "02"); },
         {{"_230102 / 21", "_____CENTRO VEINTIUNO", 1}, {"_230102 / 25", "_____INSTITUTO VEINTICINCO", 1}}},
        {"a network", [](UnitRoot& r) { r.scope(3, "23", "02"); },
         {{"_230201", "___MICRORED MR DOS UNO", 1},
          {"_230201 / 31", "_____HOSPITAL TREINTAIUNO", 1},
          {"_230202", "___MICRORED MR DOS DOS", 0}}},
        // No record filter: every department with a record of any date, and the records
        // without a master row as a row of their own.
        {"the country by departments", [](UnitRoot& r) { r.scope(5), r.ctx.session._cnivelactual = "G"; },
         {{"_", "", 1}, {"_07", "CALLAO", 1}, {"_15", "LIMA", 6}}},
        {"the country by directorates", [](UnitRoot& r) { r.scope(5); },
         {{"_", "", 1}, {"_23", "DISA LIMA SUR", 6}, {"_24", "DISA CALLAO", 1}}},
        {"a department", [](UnitRoot& r) { r.scope(6, "15"); },
         {{"_1501", "_PROVINCIA LIMA", 5},
          {"_150108", "___CHORRILLOS", 2},
          {"_150133", "___SAN JUAN DE MIRAFLORES", 2},
          {"_150142", "___VILLA EL SALVADOR", 1},
          {"_1502", "_PROVINCIA BARRANCA", 1},
          {"_150201", "___BARRANCA", 1}}},
        {"a province", [](UnitRoot& r) { r.scope(7, "15", "02"); }, {{"_150201", "___BARRANCA", 1}}},
        {"a district", [](UnitRoot& r) { r.scope(8, "15", "01", "08"); }, {{"_150108", "___CHORRILLOS", 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UnitRoot root;
        root.records("egresos", records());
        c.scope(root);
        EXPECT_EQ(rows(root, counting(root.ctx.session)), c.rows);
    }
}

TEST(UnitRowFrame, EstablishmentNumbersDropTheirLeadingZeros) {
    Place p;
    p.estcdisa = "23";
    p.estcred = "01";
    p.estcmicred = "02";
    for (auto [code, number] : std::vector<std::pair<const char*, const char*>>{
             {"0000000025", "25"}, {"0000006213", "6213"}, {"1234567890", "1234567890"}, {"          ", "0"},
             {"0000000000", "0"}, {"  00012AB ", "12"}}) {
        p.estcests = code;
        EXPECT_EQ(p.number(), number) << code;
    }
    p.estcests = "0000000025";
    EXPECT_EQ(p.nestedCode(), "_230102 / 25");
}

TEST(UnitRowFrame, ListingRestrictionByPassAndScope) {
    Place p;
    p.estcests = "0000000011";
    p.estcdisa = "23";
    p.estcred = "01";
    p.estcmicred = "02";
    p.estcdpto = "15";
    p.estcprov = "01";
    p.estcdist = "08";
    struct Case {
        int pass, scope;
        std::vector<std::string> codes;   // disa, red, mred, estab / dpto, prov, dist
        bool admits;
    };
    const Case cases[] = {
        {4, 5, {}, true},
        {3, 4, {"23"}, true},
        {3, 4, {"24"}, false},
        {2, 4, {"23"}, true},
        {2, 3, {"23", "02"}, false},
        {2, 3, {"23", "01"}, true},
        {1, 4, {"23"}, true},
        {1, 3, {"23", "01"}, true},
        {1, 2, {"23", "01", "01"}, false},
        {1, 2, {"23", "01", "02"}, true},
        {1, 1, {"23", "01", "02", "0000000012"}, false},
        {1, 1, {"", "", "", "0000000011"}, true},
        {1, 5, {}, true},
        {6, 5, {}, true},
        {7, 6, {"15"}, true},
        {8, 6, {"07"}, false},
        {8, 7, {"15", "02"}, false},
        {8, 8, {"15", "01", "08"}, true},
    };
    for (Case c : cases) {
        c.codes.resize(4);
        core::Session s;
        reports::test::setScope(s, c.scope, c.codes[0], c.codes[1], c.codes[2], c.codes[3]);
        EXPECT_EQ(listingAdmits(c.pass, s, p), c.admits) << "pass " << c.pass << " scope " << c.scope;
    }
}

// The sheet gets the rows as the work table stores them (texts full width, the blank
// filler, numbers), sorted so that each unit stands under the unit that holds it, with
// the count format and the widths; text never becomes a formula.
TEST(UnitRowFrame, TransferSortsTheRowsAsStored) {
    UnitRoot root;
    writeTemplate(root);
    std::vector<Rec> recs = records();
    recs[0].renipress = "0000000033";   // an establishment named like a formula would not help
    root.replace("kabmesta", {{"0000000033", "=SUMA(A1)", "II-1", "01", "01", "23", "02", "02", "15", "02", "02"},
                              {"0000000031", "HOSPITAL TREINTAIUNO", "III-1", "04", "01", "23", "02", "01", "15", "02", "01"}},
                 {"estcests", "esttdscl", "estccat", "estctests", "estcins", "estcdisa", "estcred", "estcmicred",
                  "estcdpto", "estcprov", "estcdist"});
    root.records("egresos", recs);
    root.scope(3, "23", "02");
    root.ctx.session._centinombre = "RED: RED DOS";
    ReportOutcome out = runReport(root.ctx, FilterView{}, unitRowDefinition(counting(root.ctx.session)), reports::test::march7());
    ASSERT_EQ(out.end, ReportEnd::Shown);

    auto padded = [](const std::string& t, size_t w) { return core::padRight(t, w); };
    const std::vector<std::vector<std::string>> want = {
        {padded("_230201", 20), padded("___MICRORED MR DOS UNO", 50), " ", "1"},
        {padded("_230201 / 31", 20), padded("_____HOSPITAL TREINTAIUNO", 50), " ", "1"},
        {padded("_230202", 20), padded("___MICRORED MR DOS DOS", 50), " ", "1"},
        {padded("_230202 / 33", 20), padded("_____=SUMA(A1)", 50), " ", "1"},
    };
    auto py = reports::test::openpyxl({out.workbook});
    const reports::test::Sheets& book = py[out.workbook.string()];
    EXPECT_EQ(book.at("Hoja1", "A1"), "RED: RED DOS");
    EXPECT_EQ(book.at("Hoja1", "B1"), "03/07/2016");
    EXPECT_EQ(book.at("Hoja1", "A4"), "Código");
    for (size_t i = 0; i < want.size(); ++i)
        for (size_t c = 0; c < 4; ++c) {
            const std::string cell = workbook::cellName(static_cast<std::uint32_t>(5 + i), static_cast<std::uint32_t>(c + 1));
            EXPECT_EQ(book.at("Hoja1", cell), want[i][c]) << cell;
        }
    EXPECT_EQ(book.formats.at("Hoja1").at("D5"), workbook::kCountFormat);
    // The template's cell of the sorted range goes with its row; nothing below the rows.
    EXPECT_EQ(book.at("Hoja1", "E5"), "de la plantilla");
    EXPECT_FALSE(book.has("Hoja1", "A9"));
    const auto& widths = book.widths.at("Hoja1");
    EXPECT_EQ(widths.at("A").first, 15);
    EXPECT_EQ(widths.at("B").first, 30);
    EXPECT_TRUE(widths.at("C").second);
    EXPECT_EQ(widths.at("D").first, 6);

    auto lo = reports::test::libreOffice({out.workbook}, fs::path(root.root) / "csv");
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(lo.at(out.workbook, "Hoja1", "A" + std::to_string(5 + i)), want[i][0]);
    EXPECT_EQ(core::trim(lo.at(out.workbook, "Hoja1", "B8")), "_____=SUMA(A1)");
}

// The work table is a fresh file of the temporary folder, gone however the run ends.
TEST(UnitRowFrame, WorkTableNeverOutlivesItsRun) {
    struct Case {
        const char* name;
        std::function<void(UnitRoot&)> spoil;
        std::optional<ReportEnd> end;   // none: a failure goes to the error handler
    };
    const Case cases[] = {
        {"shown", [](UnitRoot&) {}, ReportEnd::Shown},
        {"no program opens it", [](UnitRoot& r) { r.ui.openSucceeds = false; }, ReportEnd::NotShown},
        {"a template without its sheet",
         [](UnitRoot& r) {
             workbook::Workbook other;
             other.addSheet("Otra");
             other.saveTemplate(fs::path(r.root) / "Plantillas" / "R99_Unidades.xltx");
         },
         std::nullopt},
        {"a master without its codes",
         [](UnitRoot& r) {
             dbf::Table t = dbf::Table::create(r.ctx.folders.data + "kabmesta.dbf", {dbf::Field::character("estcests", 10)});
             dbf::Record m = t.blankRecord();
             m["estcests"] = std::string("0000000011");
             t.append(m);
         },
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UnitRoot root;
        writeTemplate(root);
        root.records("egresos", records());
        c.spoil(root);
        const ReportDefinition d = unitRowDefinition(counting(root.ctx.session));
        if (!c.end) {
            EXPECT_ANY_THROW(runReport(root.ctx, FilterView{}, d));
        } else {
            ReportOutcome out = runReport(root.ctx, FilterView{}, d);
            EXPECT_EQ(out.end, *c.end);
            EXPECT_EQ(fs::path(out.cfiletmp0).parent_path(), fs::path(root.root) / "Temp");
        }
        EXPECT_TRUE(root.files("Temp").empty());
    }
}

}  // namespace
