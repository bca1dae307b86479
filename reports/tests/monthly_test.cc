// The monthly totals on a small root, every program at the scopes that shape it, read
// back from the saved workbooks with openpyxl and with LibreOffice: unit rows and their
// codes, month columns (one month of two years in one column), zero rows, the
// establishment caption, the emergency template.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "core/text.h"
#include "reports/maternal.h"
#include "reports/monthly.h"
#include "reports/stored_rows.h"
#include "reports/tests/morbidity_root.h"
#include "reports/tests/readback.h"
#include "reports/tests/unit_root.h"
#include "workbook/cellref.h"
#include "workbook/format.h"

using namespace reports;
using reports::test::Rec;
using reports::test::UnitRoot;

namespace {

namespace fs = std::filesystem;

// From March 2015 to March 2016: March of both years falls in one column.
std::vector<Rec> records() {
    // Builds one discharge from its establishment code, its date as day-month-year and its
    // financier. The other fields keep the defaults of Rec, and a financier left out counts as
    // "02", so a filter on that code keeps every record but the one given "05".
    auto at = [](const char* estab, const char* day, const char* financia = "02") {
        Rec r;
        r.renipress = estab;
        r.fecegr = day;
        r.financia = financia;
        return r;
    };
    // With the period March 2015 to March 2016 that the test sets, the record of 0000000032 is too
    // early, and 0000000099 stands for a code without a master row. The two of 0000000011 lie a
    // year apart and must add up to 2 in March, which shows that the year does not split a month
    // column.
    return {at("0000000011", "15-03-2016"), at("0000000011", "10-03-2015"), at("0000000012", "20-01-2016"),
            at("0000000021", "05-02-2016"), at("0000000031", "15-03-2016", "05"), at("0000000032", "15-06-2014"),
            at("0000000041", "15-12-2015"), at("0000000099", "15-03-2016")};
}

// A sheet row: code, description, filler, category (when the sheet has it), counts by
// month (1 to 12).
struct Row {
    std::string codigo, descrip, filler, cat;
    // Only the months with a count are listed. A month left out is expected as 0, so an empty map
    // means a full row of zeros.
    std::map<int, int> months;
};

// One run of a program: what to set in the session, what to call, and what the saved workbook must
// hold. The entries of the test's list fill the members by position, so their order here matters,
// and the outcome stays at its default until the test has run the case.
struct Case {
    std::string name;
    std::function<void(UnitRoot&)> setup;
    std::function<ReportOutcome(UnitRoot&)> run;
    std::string templ;
    std::map<std::string, std::string> header;   // cell -> text
    std::uint32_t firstRow = 10;
    // Without the category column everything after it moves one to the left: January stands in
    // column 5 instead of 6.
    bool withCategory = true;
    // Character columns come back padded with spaces to these widths, and the programs differ in
    // them. A wrong width makes the exact comparison with openpyxl fail even where the visible
    // text is right.
    size_t descripWidth = 50, fillerWidth = 10;
    std::vector<Row> rows;
    ReportOutcome outcome{};

    // Every cell of the rows as the work table stores it.
    std::map<std::string, std::string> cells() const {
        // Starts from the header cells, so one map holds all the text the test compares; the rows
        // are then added under their cell names.
        std::map<std::string, std::string> c = header;
        std::uint32_t r = firstRow;
        for (const Row& row : rows) {
            std::uint32_t col = 1;
            // Writes at the current column and moves on, so the order of the calls below is the
            // order of the columns. With firstRow 10 the first value goes to A10, the second to
            // B10.
            auto put = [&](const std::string& v) { c[workbook::cellName(r, col++)] = v; };
            put(core::padRight(row.codigo, 20));
            put(core::padRight(row.descrip, descripWidth));
            put(core::padRight(row.filler, fillerWidth));
            // The filler fills two columns, C and D, with the same text. The test later expects
            // both to be hidden.
            put(core::padRight(row.filler, fillerWidth));
            if (withCategory) put(core::padRight(row.cat, 15));
            // A month missing from the map is written as "0", as openpyxl reads the stored number
            // and not its formatted look.
            for (int m = 1; m <= 12; ++m) put(std::to_string(row.months.count(m) ? row.months.at(m) : 0));
            ++r;
        }
        return c;
    }
};

const char* kAge = "Edad Según ETAPAS DE VIDA";
// The criteria text once a financier is set in the session: the age criterion stays in front and
// the financier part is appended. The two cases that set "02" expect it.
const char* kFinancier = "Edad Según ETAPAS DE VIDA; Financiador - - -";

// The four header cells whose places vary between programs. The date is month first, so the run of
// 7 March 2016 reads 03/07/2016. The period text stays the same even though the test counts from
// March 2015 on.
std::map<std::string, std::string> header(const char* date, const char* period, const char* entity,
                                          const std::string& entityText, const char* criteria,
                                          const char* criteriaText = kAge) {
    return {{date, "03/07/2016"}, {period, "01-31 MARZO 2016"}, {entity, entityText}, {criteria, criteriaText}};
}

const char* kOrphan = "_       / 0";   // the records without a master row, at the national scope

// One row per establishment of the filtered records, the records without a master row first.
const std::vector<Row> kEstablishments = {{"_", "", "", "", {{3, 1}}},
                                          {"_0000000011", "HOSPITAL ONCE", "", "II-1", {{3, 2}}},
                                          {"_0000000012", "HOSPITAL DOCE", "", "II-2", {{1, 1}}},
                                          {"_0000000021", "CENTRO VEINTIUNO", "", "I-3", {{2, 1}}},
                                          {"_0000000031", "HOSPITAL TREINTAIUNO", "", "III-1", {{3, 1}}},
                                          {"_0000000041", "HOSPITAL CALLAO", "", "III-E", {{12, 1}}}};

// Works in three steps: run every case on one shared root, read all the workbooks back in one go
// with each reader, then compare case by case. A failed comparison does not stop the others, and
// the trace names the case it belongs to.
TEST(MonthlyTotals, EveryProgramAtTheScopesThatShapeIt) {
    FilterView view;
    view.txtEdad = "Según ETAPAS DE VIDA";
    // Makes the run step of a case. The program and the table name are copied into the returned
    // function, since the parameters are gone by the time it is called; the view is only
    // referenced and must outlive the cases. The definition is built inside the call, so it sees
    // the session as the case's setup left it.
    auto program = [&view](MonthlyProgram p, const std::string& xtabla = "egresos") {
        return [&view, p, xtabla](UnitRoot& r) {
            return runReport(r.ctx, view, unitRowDefinition(monthlyTotals(r.ctx.session, p, xtabla)), reports::test::march7());
        };
    };
    auto national = [](UnitRoot& r) { r.scope(5); };
    const auto scopeHeader = [](const std::string& scope) { return header("Q2", "G5", "G6", scope, "G7"); };

    // The counts follow from the eight records. By departments, LIMA has 3 in March: two of
    // 0000000011 and one of 0000000031. January comes from 0000000012 and February from
    // 0000000021, while CALLAO has its one in December. The record of 0000000099 has no unit to go
    // to and stands in a row of its own.
    std::vector<Case> cases = {
        {"r_tot_meses_t by establishments", national, program(MonthlyProgram::Scope), "R02_Egr_Meses", scopeHeader("- - -"),
         10, true, 50, 10,
         {{kOrphan, "_____", "", "", {{3, 1}}},
          {"_230101 / 11", "_____HOSPITAL ONCE", "0000000011", "II-1", {{3, 2}}},
          {"_230101 / 12", "_____HOSPITAL DOCE", "0000000012", "II-2", {{1, 1}}},
          {"_230102 / 21", "_____CENTRO VEINTIUNO", "0000000021", "I-3", {{2, 1}}},
          {"_230102 / 25", "_____INSTITUTO VEINTICINCO", "0000000025", "II-E", {}},
          {"_230201 / 31", "_____HOSPITAL TREINTAIUNO", "0000000031", "III-1", {{3, 1}}},
          {"_230202 / 33", "_____HOSPITAL SIN REGISTROS", "0000000033", "II-1", {}},
          {"_240101 / 41", "_____HOSPITAL CALLAO", "0000000041", "III-E", {{12, 1}}}}},
        // A department row's filler keeps its first establishment out of the zero rows.
        {"r_tot_meses_t by departments", [](UnitRoot& r) { r.scope(5), r.ctx.session._cnivelactual = "G"; },
         program(MonthlyProgram::Scope), "R02_Egr_Meses", scopeHeader("- - -"), 10, true, 50, 10,
         {{"", "", "", "", {{3, 1}}},
          {"07", "CALLAO", "0000000041", "", {{12, 1}}},
          {"15", "LIMA", "0000000011", "", {{1, 1}, {2, 1}, {3, 3}}},
          {"_230101 / 12", "_____HOSPITAL DOCE", "0000000012", "II-2", {}},
          {"_230102 / 25", "_____INSTITUTO VEINTICINCO", "0000000025", "II-E", {}},
          {"_230201 / 31", "_____HOSPITAL TREINTAIUNO", "0000000031", "III-1", {}},
          {"_230202 / 33", "_____HOSPITAL SIN REGISTROS", "0000000033", "II-1", {}}}},
        // Units from the records on file: a financier criterion leaves a row of zeros,
        // whose establishment code keeps its two "_".
        {"r_tot_meses_t of a directorate",
         [](UnitRoot& r) {
             r.scope(4, "23");
             // Drops the one record of financier "05", that of 0000000031. Its network and
             // micro-network therefore stay in the list with zeros, and March of the first network
             // is 2.
             r.ctx.session.vm._vmfinanciador = "02";
             // This name must come back as the entity text in G6, where the other scope cases
             // expect "- - -".
             r.ctx.session._centinombre = "DISA LIMA SUR";
         },
         program(MonthlyProgram::Scope), "R02_Egr_Meses",
         header("Q2", "G5", "G6", "DISA LIMA SUR", "G7", kFinancier), 10, true, 50, 10,
         {{"_2301", "_RED RED UNO", "0000000011", "", {{1, 1}, {2, 1}, {3, 2}}},
          {"_230101", "___MICRORED MR UNO UNO", "0000000011", "", {{1, 1}, {3, 2}}},
          {"_230101 / 11", "_____HOSPITAL ONCE", "0000000011", "II-1", {{3, 2}}},
          {"_230101 / 12", "_____HOSPITAL DOCE", "0000000012", "II-2", {{1, 1}}},
          {"_230102", "___MICRORED MR UNO DOS", "0000000021", "", {{2, 1}}},
          {"_230102 / 21", "_____CENTRO VEINTIUNO", "0000000021", "I-3", {{2, 1}}},
          {"_230102 / 25", "_____INSTITUTO VEINTICINCO", "0000000025", "II-E", {}},
          {"_2302", "_RED RED DOS", "0000000031", "", {}},
          {"_230201", "___MICRORED MR DOS UNO", "0000000031", "", {}},
          {"_230202", "___MICRORED MR DOS DOS", "0000000032", "", {}},
          {"_230202 / 33", "_____HOSPITAL SIN REGISTROS", "0000000033", "II-1", {}},
          {"__230201 / 31", "_____HOSPITAL TREINTAIUNO", "0000000031", "III-1", {}},
          {"__230202 / 32", "_____HOSPITAL TREINTAIDOS", "0000000032", "I-4", {}}}},
        {"r_tot_meses_t of a department", [](UnitRoot& r) { r.scope(6, "15"); }, program(MonthlyProgram::Scope),
         "R02_Egr_Meses", scopeHeader("- - -"), 10, true, 50, 10,
         {{"_1501", "_PROVINCIA LIMA", "0000000011", "", {{1, 1}, {2, 1}, {3, 2}}},
          {"_150108", "___CHORRILLOS", "0000000021", "", {{2, 1}}},
          {"_150133", "___SAN JUAN DE MIRAFLORES", "0000000012", "", {{1, 1}}},
          {"_150142", "___VILLA EL SALVADOR", "0000000011", "", {{3, 2}}},
          {"_1502", "_PROVINCIA BARRANCA", "0000000031", "", {{3, 1}}},
          {"_150201", "___BARRANCA", "0000000031", "", {{3, 1}}}}},
        // Chosen at a higher installation: its one row, or its zero row.
        {"r_tot_meses_t of an establishment", [](UnitRoot& r) { r.scope(1, "23", "02", "02", "0000000033"); },
         program(MonthlyProgram::Scope), "R02_Egr_Meses", scopeHeader("- - -"), 10, true, 50, 10,
         {{"_230202 / 33", "_____HOSPITAL SIN REGISTROS", "0000000033", "II-1", {}}}},
        {"r_tot_meses_t of emergencies", national, program(MonthlyProgram::Scope, "emergencias"), "R02_Eme_Meses",
         scopeHeader("- - -"), 10, true, 50, 10,
         {{"_230101 / 11", "_____HOSPITAL ONCE", "0000000011", "II-1", {{7, 1}}},
          {"_230101 / 12", "_____HOSPITAL DOCE", "0000000012", "II-2", {{1, 1}}},
          {"_230102 / 25", "_____INSTITUTO VEINTICINCO", "0000000025", "II-E", {}},
          {"_230201 / 31", "_____HOSPITAL TREINTAIUNO", "0000000031", "III-1", {}},
          {"_230202 / 33", "_____HOSPITAL SIN REGISTROS", "0000000033", "II-1", {}},
          {"_240101 / 41", "_____HOSPITAL CALLAO", "0000000041", "III-E", {}}}},
        {"r_tot_meses_e", national, program(MonthlyProgram::Establishment), "R02_Egr_Meses",
         {{"Q2", "03/07/2016"}, {"G5", "01-31 MARZO 2016"}, {"F6", "Establecimiento :"},
          {"G6", core::padRight("0000000041 - HOSPITAL CALLAO", 83)}, {"G7", "Edad Según ETAPAS DE VIDA"}},
         10, true, 70, 1,
         kEstablishments},
        {"r_tot_meses_e without records",
         [](UnitRoot& r) { r.ctx.session.vm._vmfechaini = {2010, 1, 1}, r.ctx.session.vm._vmfechafin = {2010, 1, 31}; },
         program(MonthlyProgram::Establishment), "R02_Egr_Meses",
         {{"Q2", "03/07/2016"}, {"F6", "Establecimiento :"}, {"G6", ""}}, 10, true, 70, 1, {}},
        // The older programs: the directorates, then every establishment on file.
        {"r_egr_meses_t by directorates", national, program(MonthlyProgram::OlderScope), "R02_Egr_Meses",
         header("Q2", "J5", "J6", "- - -", "J7"), 10, true, 50, 10,
         {{"", "", "", "", {{3, 1}}},
          {"23", "DISA LIMA SUR", "0000000011", "", {{1, 1}, {2, 1}, {3, 3}}},
          {"24", "DISA CALLAO", "0000000041", "", {{12, 1}}},
          {kOrphan, "_____", "", "", {{3, 1}}},
          {"_230101 / 11", "_____HOSPITAL ONCE", "0000000011", "II-1", {{3, 2}}},
          {"_230101 / 12", "_____HOSPITAL DOCE", "0000000012", "II-2", {{1, 1}}},
          {"_230102 / 21", "_____CENTRO VEINTIUNO", "0000000021", "I-3", {{2, 1}}},
          {"_230102 / 25", "_____INSTITUTO VEINTICINCO", "0000000025", "II-E", {}},
          {"_230201 / 31", "_____HOSPITAL TREINTAIUNO", "0000000031", "III-1", {{3, 1}}},
          {"_230202 / 32", "_____HOSPITAL TREINTAIDOS", "0000000032", "I-4", {}},
          {"_230202 / 33", "_____HOSPITAL SIN REGISTROS", "0000000033", "II-1", {}},
          {"_240101 / 41", "_____HOSPITAL CALLAO", "0000000041", "III-E", {{12, 1}}}}},
        {"r_egr_meses by directorates", national, program(MonthlyProgram::Oldest), "R02_Egr_Meses",
         header("P2", "I5", "I6", "- - -", "I7"), 11, false, 50, 1,
         {{"_", "", "", "", {{3, 1}}},
          {"_23", "DISA LIMA SUR", "", "", {{1, 1}, {2, 1}, {3, 3}}},
          {"_24", "DISA CALLAO", "", "", {{12, 1}}}}},
        {"r_egr_meses of a micro-network", [](UnitRoot& r) { r.scope(2, "23", "01", "01"); },
         program(MonthlyProgram::Oldest), "R02_Egr_Meses", header("P2", "I5", "I6", "- - -", "I7"), 11, false, 50, 1,
         {{"_0000000011", "_____HOSPITAL ONCE", "", "", {{3, 2}}},
          {"_0000000012", "_____HOSPITAL DOCE", "", "", {{1, 1}}}}},
        {"r_egr_meses of a network", [](UnitRoot& r) { r.scope(3, "23", "02"), r.ctx.session.vm._vmfinanciador = "02"; },
         program(MonthlyProgram::Oldest), "R02_Egr_Meses", header("P2", "I5", "I6", "- - -", "I7", kFinancier), 11, false,
         50, 1,
         {{"_0000000031", "_____HOSPITAL TREINTAIUNO", "", "", {}},
          {"_0000000032", "_____HOSPITAL TREINTAIDOS", "", "", {}},
          {"_230201", "___MICRORED MR DOS UNO", "", "", {}},
          {"_230202", "___MICRORED MR DOS DOS", "", "", {}}}},
        {"r_egr_meses_e", national, program(MonthlyProgram::OlderEstablishment), "R02_Egr_Meses",
         {{"Q2", "03/07/2016"}, {"J5", "01-31 MARZO 2016"}, {"I6", "Establecimiento :"},
          {"J6", core::padRight("0000000041 - HOSPITAL CALLAO", 83)}, {"J7", "Edad Según ETAPAS DE VIDA"}},
         11, true, 70, 1,
         kEstablishments},
    };

    UnitRoot root;
    root.records("egresos", records());
    // Takes the first and third discharges as emergency attentions, of 0000000011 and 0000000012.
    // With the date changed below, the first must count in July and the second in January.
    std::vector<Rec> eme = {records()[0], records()[2]};
    eme[0].fecegr = "02-07-2015";   // an attention that ended in July
    root.records("emergencias", eme);
    std::vector<fs::path> files;
    // The cases are taken by reference because each keeps its own outcome for the comparison
    // further down.
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The root is shared, so whatever a setup changes, such as a financier or a scope, would
        // carry over into the next case if the session were not put back after the run.
        core::Session saved = root.ctx.session;
        // The period is set before the setup so that a case can replace it, as the one without
        // records does with January 2010.
        root.ctx.session.vm._vmfechaini = {2015, 3, 1};
        root.ctx.session.vm._vmfechafin = {2016, 3, 31};
        c.setup(root);
        c.outcome = c.run(root);
        root.ctx.session = saved;
        // Stops the whole test, since without a shown report there is no workbook for the readers
        // below.
        ASSERT_EQ(c.outcome.end, ReportEnd::Shown);
        files.push_back(c.outcome.workbook);
    }
    // Each reader gets the full list at once and is called once for all the cases; the results are
    // then looked up by file.
    const auto py = reports::test::openpyxl(files);
    const auto lo = reports::test::libreOffice(files, fs::path(root.root) / "csv");

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path& file = c.outcome.workbook;
        // Compares the start of the file name, separator included: for "R02_Egr_Meses", 13
        // characters, the first 14 must be "R02_Egr_Meses_". This is what tells the emergency
        // template from the discharge one.
        EXPECT_EQ(file.stem().string().substr(0, c.templ.size() + 1), c.templ + "_");
        const reports::test::Sheets& book = py.at(file.string());
        const std::map<std::string, std::string> want = c.cells();
        // An exact comparison, trailing spaces included, so it also checks the padded widths that
        // the LibreOffice pass trims away.
        for (const auto& [cell, value] : want) EXPECT_EQ(book.at("Hoja1", cell), value) << "openpyxl " << cell;
        // Nothing below the rows.
        EXPECT_FALSE(book.has("Hoja1", workbook::cellName(c.firstRow + static_cast<std::uint32_t>(c.rows.size()), 1)));
        // The month columns take the count format; the filler columns are hidden.
        const std::uint32_t firstMonth = c.withCategory ? 6 : 5;
        // The case without records has no count cells, and looking up their formats with at()
        // would throw.
        if (!c.rows.empty()) {
            EXPECT_EQ(book.formats.at("Hoja1").at(workbook::cellName(c.firstRow, firstMonth)), workbook::kCountFormat);
            // Eleven columns after January is December: column 17 with a category, 16 without.
            EXPECT_EQ(book.formats.at("Hoja1").at(workbook::cellName(c.firstRow, firstMonth + 11)), workbook::kCountFormat);
        }
        const auto& widths = book.widths.at("Hoja1");
        EXPECT_EQ(widths.at("A").first, 15);
        EXPECT_EQ(widths.at("B").first, 50);
        // In each width entry the first part is the width and the second tells whether the column
        // is hidden.
        EXPECT_TRUE(widths.at("C").second);
        EXPECT_TRUE(widths.at("D").second);
        // Without a category, column E is already January and is covered by the month check below.
        if (c.withCategory) EXPECT_EQ(widths.at("E").first, 10);
        EXPECT_EQ(widths.at(workbook::columnLetters(firstMonth)).first, 6);

        // LibreOffice shows the same: a zero count as the format's dash.
        for (const auto& [cell, value] : want) {
            std::string shown = core::trim(lo.at(file, "Hoja1", cell));
            const workbook::CellRef ref = workbook::parseCell(cell);
            // Only the count area is translated back: a dash there is a zero, while one in the
            // header or the descriptions would be text and must stay as it is.
            if (ref.row >= c.firstRow && ref.column >= firstMonth && shown == "-") shown = "0";
            EXPECT_EQ(shown, core::trim(value)) << "LibreOffice " << cell;
        }
    }
}

}  // namespace

namespace {

// A count column widens to its largest figure, never narrower than its 6: a hospital
// month of 10,000 discharges shows whole in the monthly totals, and so do its 10,000
// deliveries on the "Partos" sheet of the maternal report.
TEST(CountColumns, WidenToTheirLargestFigure) {
    UnitRoot root;
    Rec delivery;
    delivery.dx = {"O800", "", "", ""};
    delivery.prof_parto = "1";
    delivery.rnvivo = 1;
    // Copies the record as it is now, so the change of establishment below touches only the one
    // record added after them.
    std::vector<Rec> recs(10000, delivery);
    delivery.renipress = "0000000031";
    recs.push_back(delivery);
    root.records("egresos", recs);
    // Hides the Case of the monthly test inside this function. The counts lie between firstCount
    // and lastCount, both included: 6 to 17 are the twelve months.
    struct Case {
        const char* name;
        std::function<ReportOutcome()> run;
        const char* sheet;
        std::uint32_t firstRow, firstCount, lastCount;
    };
    const std::vector<Case> cases = {
        {"monthly totals", [&] { return r_tot_meses_t(root.ctx, FilterView{}, "egresos"); }, "Hoja1", 10, 6, 17},
        {"maternal", [&] { return r_egr_partos(root.ctx, FilterView{}, "Egreso"); }, "Partos", 12, 5, 36},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ReportOutcome out = c.run();
        ASSERT_EQ(out.end, ReportEnd::Shown);
        // Copied, not referenced: the map returned by openpyxl is a temporary and is gone at the
        // end of this statement.
        const reports::test::Sheets book = reports::test::openpyxl({out.workbook}).at(out.workbook.string());
        const auto& widths = book.widths.at(c.sheet);
        // Counts the widened columns. Without it the test would also pass if no figure had reached
        // 10,000 and every column had kept its 6.
        int widened = 0;
        for (std::uint32_t col = c.firstCount; col <= c.lastCount; ++col) {
            const std::string letters = workbook::columnLetters(col);
            double largest = 0;
            // Walks down until column A has no cell, so it relies on the rows being contiguous and
            // each having a first cell.
            for (std::uint32_t row = c.firstRow; book.has(c.sheet, workbook::cellName(row, 1)); ++row) {
                const std::string v = book.at(c.sheet, workbook::cellName(row, col));
                // An empty cell is skipped because std::stod throws on an empty string. A column
                // with no figures keeps 0 and is expected at width 6.
                if (!v.empty()) largest = std::max(largest, std::stod(v));
            }
            // "10,000" takes 7: a column of 6 shows it as "###".
            EXPECT_EQ(widths.at(letters).first, largest >= 10000 ? 7 : 6) << letters << " " << largest;
            widened += largest >= 10000;
        }
        EXPECT_GT(widened, 0);
    }
}

// The width of a figure under the count format, as LibreOffice shows it whole.
TEST(CountColumns, AFigureTakesItsDigitsSeparatorsAndPadding) {
    // Each width is the digits, plus one per thousands separator, plus one of padding, plus one
    // for a minus sign. So 9999 takes 4 + 1 + 1 = 6, 1000000 takes 7 + 2 + 1 = 10 and -10000 takes
    // 5 + 1 + 1 + 1 = 8. The pairs sit on both sides of the steps where a digit or a separator is
    // added.
    const std::pair<double, double> cases[] = {{0, 2},      {999, 4},        {9999, 6},         {10000, 7},
                                               {99999, 7},  {100000, 8},     {999999, 8},       {1000000, 10},
                                               {-10000, 8}, {12345678, 11}};
    for (const auto& [figure, width] : cases) EXPECT_EQ(countWidth(figure), width) << figure;
}

}  // namespace
