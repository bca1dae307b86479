// The maternal and delivery report on a small root: the summary sheet and the delivery
// sheet by discharge date and by delivery date, at a directorate and at an
// establishment installation, read back with openpyxl and LibreOffice; and the same
// figures from a table the record clean-up has been through.
#include <gtest/gtest.h>

#include <map>

#include "core/text.h"
#include "reports/maternal.h"
#include "reports/tests/morbidity_root.h"
#include "reports/tests/readback.h"
#include "reports/tests/unit_root.h"
#include "shell/record_rules.h"
#include "workbook/format.h"

using namespace reports;
using reports::test::Rec;
using reports::test::UnitRoot;

namespace {

namespace fs = std::filesystem;

// A woman's discharge of March 2016 with a delivery on the 14th.
Rec delivery(const char* estab, double edad, const char* dx, const char* prof, double vivos, double muertos) {
    Rec r;
    r.renipress = estab;
    r.edad = edad;
    r.dx[0] = dx;
    r.prof_parto = prof;
    r.fecparto = "14-03-2016";
    r.rnvivo = vivos;
    r.rnmuerto = muertos;
    return r;
}

std::vector<Rec> records() {
    std::vector<Rec> r;
    r.push_back(delivery("0000000011", 25, "O800", "1", 1, 0));     // M1
    r.push_back(delivery("0000000011", 16, "O820", "5", 2, 1));     // M2: an adolescent's caesarean
    r.push_back(delivery("0000000012", 10, "O84", "", 1, 1));       // M3: a girl's, no professional
    r.push_back(delivery("0000000021", 30, "O809", "6", 1, 1));     // M4: type 03 by group 6
    r.push_back(delivery("0000000025", 65, "O800", "2", 1, 1));     // M5: a woman of 65
    r.push_back(delivery("0000000025", 20, "O8000", "3", 1, 0));    // M6: two delivery diagnoses, twins
    r.back().dx[1] = "O801";
    r.back().cpt[0] = "Z372";
    r.push_back(delivery("0000000031", 28, "Z373", "4", 2, 0));     // M7: Z code in the first diagnosis
    r.back().dx[1] = "O820";
    Rec m8;                                                            // M8: complications, uncleaned codes
    m8.dx = {"O60X", "O40", "o85x", ""};
    r.push_back(m8);
    Rec m9;                                                            // M9: band 4, cleaned code, curettage
    m9.renipress = "0000000012";
    m9.edad = 40;
    m9.dx = {"O600", "O0801", "", ""};
    m9.cpt[0] = "59812";
    r.push_back(m9);
    Rec m10;                                                           // M10: a newborn
    m10.sexo = "1";
    m10.tipoedad = "3";
    m10.edad = 5;
    m10.dx = {"P0711", "Z206", "A509", ""};
    r.push_back(m10);
    Rec m11 = m10;                                                     // M11: Z206 where the clean-up puts it
    m11.renipress = "0000000012";
    m11.sexo = "2";
    m11.edad = 0;
    m11.dx = {};
    m11.cpt[0] = "Z206";
    r.push_back(m11);
    r.push_back(delivery("0000000099", 15, "O800", "1", 1, 0));     // M12: no master row
    r.push_back(delivery("0000000011", 25, "O800", "1", 1, 0));     // M13: delivered in March, discharged in April
    r.back().fecegr = "02-04-2016";
    r.back().fecparto = "30-03-2016";
    r.push_back(delivery("0000000032", 25, "O800", "1", 1, 0));     // M14: April only
    r.back().fecegr = "15-04-2016";
    r.back().fecparto = "14-04-2016";
    r.push_back(delivery("0000000011", 25, "O800", "2", 1, 0));     // M15: no delivery date
    r.back().fecparto = "";
    r.push_back(delivery("0000000011", 30, "O8201", "2", 0, 0));    // M16: five characters, null births
    r.back().nullBirths = true;
    return r;
}

// A row of "Partos": code, description and its counts by count column (col001 = 1).
struct Row {
    std::string codigo, descrip;
    std::map<int, int> counts;
};

struct Expect {
    std::string name;
    std::function<UnitRowReport(const core::Session&)> report;
    std::function<void(UnitRoot&)> setup;
    std::map<std::string, std::string> resumen;   // text cells of "RESUMEN"
    std::map<std::string, int> summary;           // counter cells that are not 0
    std::map<std::string, std::string> partos;    // text cells of "Partos" above the rows
    std::vector<Row> rows;
    ReportOutcome outcome{};
};

// Every counter cell of "RESUMEN".
std::vector<std::string> summaryCells() {
    std::vector<std::string> c;
    auto block = [&](std::uint32_t r1, std::uint32_t r2, std::vector<std::uint32_t> cols) {
        for (std::uint32_t r = r1; r <= r2; ++r)
            for (std::uint32_t col : cols) c.push_back(workbook::cellName(r, col));
    };
    block(11, 14, {3, 4, 5, 6, 7, 9, 10});
    block(18, 26, {5, 10});
    block(30, 37, {7, 8, 9, 10});
    block(41, 48, {7, 8, 9, 10});
    block(52, 59, {6});
    block(65, 68, {3, 4, 5});
    return c;
}

const char* kEgreso = "REPORTE DE PARTOS SEGUN FECHA DE EGRESO";
const char* kParto = "REPORTE DE PARTOS SEGUN FECHA DE PARTO";
const char* kEgresoSheet = "REPORTE MENSUAL DE PARTOS ATENDIDOS POR ESTABLECIMIENTO DE SALUD SEGUN FEC. EGRESO";
const char* kPartoSheet = "REPORTE MENSUAL DE PARTOS ATENDIDOS POR ESTABLECIMIENTO DE SALUD SEGUN FEC. PARTO";

// The per-unit counts of each establishment by discharge date.
const std::map<int, int> kE11 = {{10, 1}, {11, 2}, {12, 1}, {14, 4}, {15, 4}, {16, 1}};
const std::map<int, int> kE12 = {{23, 1}, {24, 1}};
const std::map<int, int> kE21 = {{25, 1}, {30, 1}, {31, 1}};
const std::map<int, int> kE25 = {{3, 1}, {4, 1}, {6, 2}, {7, 2}, {8, 1}};
const std::map<int, int> kE31 = {{5, 1}, {6, 1}, {7, 2}};

std::map<int, int> plus(std::map<int, int> a, const std::map<int, int>& b) {
    for (const auto& [k, v] : b) a[k] += v;
    return a;
}

// The summary by discharge date.
const std::map<std::string, int> kSummary = {
    {"E11", 1}, {"F11", 1}, {"G11", 1}, {"I11", 4}, {"J11", 1},   // type 04
    {"D12", 1}, {"E12", 2}, {"F12", 1}, {"I12", 4}, {"J12", 1},   // type 01
    {"I13", 1}, {"J13", 1},                                       // type 02
    {"C14", 1}, {"I14", 1},                                       // type 03: group 6's stillbirths left out
    {"J18", 1}, {"J19", 1}, {"E20", 2}, {"E21", 2}, {"E24", 1}, {"E25", 1},
    {"I30", 1}, {"J30", 1}, {"I43", 1}, {"I44", 1},
    {"F52", 1}, {"F57", 1}, {"F58", 2},
    {"D68", 1}, {"E68", 1},
};

TEST(MaternalReport, SummaryAndDeliverySheets) {
    std::vector<Expect> cases = {
        {"r_egr_partos by discharge date at a directorate",
         [](const core::Session& s) { return maternal(s, "Egreso", false); },
         [](UnitRoot& r) { r.scope(4, "23"), r.ctx.session._centinombre = "DISA LIMA SUR"; },
         {{"B2", kEgreso}, {"F3", "01-31 MARZO 2016"}, {"F4", "DISA LIMA SUR"}, {"E4", "Ámbito :"}, {"J72", "03/07/2016"}},
         kSummary,
         {{"B3", kEgresoSheet}},
         {{"_2301", "_RED RED UNO", plus(plus(plus(kE11, kE12), kE21), kE25)},
          {"_230101", "___MICRORED MR UNO UNO", plus(kE11, kE12)},
          {"_230101 / 11", "_____HOSPITAL ONCE", kE11},
          {"_230101 / 12", "_____HOSPITAL DOCE", kE12},
          {"_230102", "___MICRORED MR UNO DOS", plus(kE21, kE25)},
          {"_230102 / 21", "_____CENTRO VEINTIUNO", kE21},
          {"_230102 / 25", "_____INSTITUTO VEINTICINCO", kE25},
          {"_2302", "_RED RED DOS", kE31},
          {"_230201", "___MICRORED MR DOS UNO", kE31},
          {"_230201 / 31", "_____HOSPITAL TREINTAIUNO", kE31},
          {"_230202", "___MICRORED MR DOS DOS", {}}}},
        // By delivery date: M13 comes in, M15 and the records without a delivery date
        // (newborns included) go out.
        {"r_egr_partos by delivery date at a micro-network",
         [](const core::Session& s) { return maternal(s, "Parto", false); },
         [](UnitRoot& r) { r.scope(2, "23", "01", "01"), r.ctx.session._centinombre = "MICRORED: MR UNO UNO"; },
         {{"B2", kParto}, {"F4", "MICRORED: MR UNO UNO"}},
         {{"D12", 2}, {"E12", 1}, {"F12", 1}, {"I12", 4}, {"J12", 1}, {"I13", 1}, {"J13", 1}, {"J18", 1}, {"J19", 1},
          {"E20", 1}},
         {{"B3", kPartoSheet}},
         {{"_230101 / 11", "_____HOSPITAL ONCE", {{10, 2}, {11, 1}, {12, 1}, {14, 4}, {15, 4}, {16, 1}}},
          {"_230101 / 12", "_____HOSPITAL DOCE", kE12}}},
        // Every establishment of the table, whatever the scope, by its code and name; the
        // records without a master row count in the summary's rows by age; every
        // stillbirth counts.
        {"r_egr_partos_e", [](const core::Session& s) { return maternal(s, "Egreso", true); },
         [](UnitRoot& r) { r.scope(4, "24"); },
         {{"B2", kEgreso}, {"E4", "Establecimiento :"},
          {"F4", core::padRight("0000000032", 10) + " - " + core::padRight("HOSPITAL TREINTAIDOS", 70)}, {"F5", ""}},
         kSummary,
         {{"B3", kEgresoSheet}, {"H5", "Establecimiento :"}, {"I6", ""}},
         {{"_", "", {}},
          {"_0000000011", "HOSPITAL ONCE", kE11},
          {"_0000000012", "HOSPITAL DOCE", kE12},
          {"_0000000021", "CENTRO VEINTIUNO", plus(kE21, {{32, 1}})},
          {"_0000000025", "INSTITUTO VEINTICINCO", kE25},
          {"_0000000031", "HOSPITAL TREINTAIUNO", kE31},
          {"_0000000032", "HOSPITAL TREINTAIDOS", {}}}},
    };
    cases[2].summary["J18"] = 2;   // M12, 15 years old
    cases[2].summary["J14"] = 1;   // M4's stillbirth

    UnitRoot root;
    root.records("egresos", records());
    std::vector<fs::path> files;
    for (Expect& e : cases) {
        SCOPED_TRACE(e.name);
        const core::Session saved = root.ctx.session;
        e.setup(root);
        e.outcome = runReport(root.ctx, FilterView{}, unitRowDefinition(e.report(root.ctx.session)), reports::test::march7());
        root.ctx.session = saved;
        ASSERT_EQ(e.outcome.end, ReportEnd::Shown);
        files.push_back(e.outcome.workbook);
    }
    const auto py = reports::test::openpyxl(files);
    const auto lo = reports::test::libreOffice(files, fs::path(root.root) / "csv");

    for (const Expect& e : cases) {
        SCOPED_TRACE(e.name);
        const fs::path& file = e.outcome.workbook;
        const reports::test::Sheets& book = py.at(file.string());
        for (const auto& [cell, text] : e.resumen) EXPECT_EQ(book.at("RESUMEN", cell), text) << "RESUMEN " << cell;
        for (const std::string& cell : summaryCells()) {
            const int want = e.summary.count(cell) ? e.summary.at(cell) : 0;
            EXPECT_EQ(book.at("RESUMEN", cell), std::to_string(want)) << "RESUMEN " << cell;
            EXPECT_EQ(core::trim(lo.at(file, "RESUMEN", cell)), std::to_string(want)) << "LibreOffice RESUMEN " << cell;
        }
        for (const auto& [cell, text] : e.partos) EXPECT_EQ(book.at("Partos", cell), text) << "Partos " << cell;

        std::uint32_t r = 12;
        for (const Row& row : e.rows) {
            const std::string a = "A" + std::to_string(r);
            EXPECT_EQ(book.at("Partos", a), core::padRight(row.codigo, 20)) << a;
            EXPECT_EQ(book.at("Partos", "B" + std::to_string(r)), core::padRight(row.descrip, 50)) << a;
            EXPECT_EQ(core::rtrim(lo.at(file, "Partos", a)), row.codigo) << "LibreOffice " << a;
            for (int k = 1; k <= 32; ++k) {
                const std::string cell = workbook::cellName(r, 4 + static_cast<std::uint32_t>(k));
                const int want = row.counts.count(k) ? row.counts.at(k) : 0;
                EXPECT_EQ(book.at("Partos", cell), std::to_string(want)) << cell;
                std::string shown = core::trim(lo.at(file, "Partos", cell));
                EXPECT_EQ(shown == "-" ? "0" : shown, std::to_string(want)) << "LibreOffice " << cell;
            }
            ++r;
        }
        EXPECT_FALSE(book.has("Partos", "A" + std::to_string(r)));
        if (!e.rows.empty()) {
            EXPECT_EQ(book.formats.at("Partos").at("E12"), workbook::kCountFormat);
            EXPECT_EQ(book.formats.at("Partos").at("AJ12"), workbook::kCountFormat);
        }
        const auto& widths = book.widths.at("Partos");
        EXPECT_EQ(widths.at("A").first, 15);
        EXPECT_EQ(widths.at("B").first, 15);
        EXPECT_TRUE(widths.at("C").second);
        EXPECT_TRUE(widths.at("D").second);
        EXPECT_EQ(widths.at("AJ").first, 6);
    }
}

// The same records, once through the record clean-up: the same figures.
TEST(MaternalReport, ACleanedTableGivesTheFiguresOfAnUncleanedOne) {
    UnitRoot root;
    root.records("egresos", records());
    root.scope(4, "23");
    auto figures = [&](const std::string& tipofecha) {
        ReportSource src = AbrirBD_materno(root.ctx, "egresos");
        UnitRun run = runPasses(maternal(root.ctx.session, tipofecha, false), root.ctx, src);
        std::vector<std::vector<int64_t>> out = {run.summary};
        for (const WorkRow& w : run.rows) out.push_back(w.counts);
        return out;
    };
    const auto egreso = figures("Egreso"), parto = figures("Parto");

    dbf::Table master = dbf::Table::open(root.ctx.folders.data + "kabmesta.dbf", dbf::Access::ReadOnly);
    const shell::EstablishmentPlaces places = shell::EstablishmentPlaces::load(master);
    {
        dbf::Table t = dbf::Table::open(root.ctx.folders.data + "egresos.dbf");
        for (dbf::Record r : t.readAll()) {
            shell::DischargeFields f = shell::dischargeFields(r);
            shell::applyDischargeRules(f, places);
            shell::storeDischargeFields(f, r);
            t.update(r.recno, r);
        }
        // The clean-up changed the codes these figures rest on.
        const dbf::Record m7 = t.read(6), m8 = t.read(7);
        EXPECT_EQ(core::rtrim(m7.text("codcpt1")), "Z373");
        EXPECT_EQ(core::rtrim(m8.text("coddiag1")), "O600");
        EXPECT_EQ(core::rtrim(m8.text("coddiag2")), "O40X");
        EXPECT_EQ(core::rtrim(m8.text("coddiag3")), "O85X");
    }
    EXPECT_EQ(figures("Egreso"), egreso);
    EXPECT_EQ(figures("Parto"), parto);
}

}  // namespace
