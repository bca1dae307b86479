// The set-query reports on a small root: discharges and stay-days by service and sex
// per establishment and per residence district, and the non-communicable-disease case
// list with its mention slots and age bands, read back with openpyxl and LibreOffice.
// Their copies of the filtered records never outlive the run, and never land in Data/.
#include <gtest/gtest.h>

#include <map>

#include "core/text.h"
#include "reports/ncd_list.h"
#include "reports/service_stays.h"
#include "reports/tests/morbidity_root.h"
#include "reports/tests/readback.h"
#include "reports/tests/unit_root.h"

using namespace reports;
using reports::test::Rec;
using reports::test::UnitRoot;

namespace {

namespace fs = std::filesystem;
using core::padRight;

// Sets only the fields these reports group, filter or add up by. The others keep the defaults of
// Rec.
Rec stay(const char* estab, const char* sexo, const char* ups, double days, const char* ubigeo) {
    Rec r;
    r.renipress = estab;
    r.sexo = sexo;
    r.ups = ups;
    r.totalest = days;
    r.ubigeo = ubigeo;
    return r;
}

// For establishment 11 and service 240100 the men's days are 3 and 1, so that group shows 2
// discharges and 4 stay-days. The record without residence counts there but not in the residence
// report. The record of establishment 99 does the opposite: it brings the men's days of district
// 150142 to 3 + 2 + 1 = 6.
std::vector<Rec> stays() {
    std::vector<Rec> r = {
        stay("0000000011", "1", "240100", 3, "150142"), stay("0000000011", "2", "240100", 1, "150142"),
        stay("0000000011", "2", "240600", 5, "150133"), stay("0000000012", "1", "240100", 2, "150142"),
        stay("0000000012", "3", "250601", 4, "150142"),   // neither sex: a row of zeros
        stay("0000000099", "1", "240100", 1, "150142"),   // no master row
        stay("0000000011", "1", "999999", 1, "150142"),   // no such service
        stay("0000000011", "1", "240100", 1, ""),         // no residence
        stay("0000000041", "2", "240100", 1, "150142"),   // April
        stay("0000000031", "2", "240100", 7, "150201"),
    };
    // These two lines address records by position: 8 is the April one and 9 that of establishment
    // 31. A record added above them shifts both.
    r[8].fecegr = "02-04-2016";
    r[9].financia = "05";
    return r;
}

// Six characters of code, four of "-HO " and sixty of specialty make exactly the seventy of the
// outer padding.
std::string caption(const char* code, const char* specialty) {
    return padRight(std::string(code) + "-HO " + padRight(specialty, 60), 70);
}

// One report run and what its workbook must hold. The first members are filled in by the test,
// while outcome is left for check to set.
struct Sheet {
    std::string name;
    std::function<void(UnitRoot&)> setup;
    std::function<ReportOutcome(UnitRoot&)> run;
    std::string templ, sheet;
    // Keyed as sheet!cell, so that one case can look at several sheets of its workbook.
    std::map<std::string, std::string> cells;
    std::uint32_t firstRow;
    std::vector<std::vector<std::string>> rows;   // every column, as stored
    ReportOutcome outcome{};
};

// Works in two rounds. The first runs every case and collects the workbooks; the second reads
// them, so that openpyxl and LibreOffice each start once for all files. The cases are taken by
// reference because the first round stores each outcome in them.
void check(UnitRoot& root, std::vector<Sheet>& cases) {
    std::vector<fs::path> files;
    for (Sheet& c : cases) {
        SCOPED_TRACE(c.name);
        // setup may change scope, dates or financier. The session is put back right after the run
        // and before the assertion, so the next case starts from the root's own criteria.
        const core::Session saved = root.ctx.session;
        c.setup(root);
        c.outcome = c.run(root);
        root.ctx.session = saved;
        ASSERT_EQ(c.outcome.end, ReportEnd::Shown);
        files.push_back(c.outcome.workbook);
        // The copy of the filtered records went with its run, and the work table too.
        EXPECT_TRUE(root.files("Temp").empty());
        for (const char* copy : {"LadataTmp.dbf", "LadataTmp1.dbf"}) EXPECT_FALSE(fs::exists(root.ctx.folders.data + copy));
    }
    const auto py = reports::test::openpyxl(files);
    const auto lo = reports::test::libreOffice(files, fs::path(root.root) / "csv");
    for (const Sheet& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path& file = c.outcome.workbook;
        // The file name must begin with the template's name and an underscore. What follows is
        // left open.
        EXPECT_EQ(file.stem().string().substr(0, c.templ.size() + 1), c.templ + "_");
        const reports::test::Sheets& book = py.at(file.string());
        // Single cells and table rows are gathered into one map, so both readers are checked by
        // the same loop. An entry from the rows replaces one from cells with the same key.
        std::map<std::string, std::pair<std::string, std::string>> want;   // cell -> (sheet, value)
        for (const auto& [cell, v] : c.cells) {
            const auto at = cell.find('!');
            want[cell] = {cell.substr(0, at), v};
        }
        // Turns row and column positions into cell names. With firstRow 11, the second row's sixth
        // value is expected in F12.
        for (size_t r = 0; r < c.rows.size(); ++r)
            for (size_t k = 0; k < c.rows[r].size(); ++k)
                want[c.sheet + "!" + workbook::cellName(c.firstRow + static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(k + 1))] =
                    {c.sheet, c.rows[r][k]};
        // LibreOffice shows a date in the cell's format, day first.
        auto shown = [](const std::string& v) {
            // An ISO value such as 2015-12-31 is expected from LibreOffice as 31/12/2015. Texts
            // like 03/07/2016 have no dashes at those places and pass through unchanged.
            if (v.size() == 10 && v[4] == '-' && v[7] == '-') return v.substr(8, 2) + "/" + v.substr(5, 2) + "/" + v.substr(0, 4);
            return core::trim(v);
        };
        for (const auto& [key, v] : want) {
            const std::string cell = key.substr(key.find('!') + 1);
            // openpyxl is compared with all padding blanks in place, whereas the LibreOffice text
            // is trimmed on both sides.
            EXPECT_EQ(book.at(v.first, cell), v.second) << "openpyxl " << key;
            EXPECT_EQ(core::trim(lo.at(file, v.first, cell)), shown(v.second)) << "LibreOffice " << key;
        }
        // The row below the table must be empty, which catches surplus rows. With five rows from
        // row 11 that is A16; with no rows it is A11 itself.
        EXPECT_FALSE(book.has(c.sheet, "A" + std::to_string(c.firstRow + c.rows.size())));
    }
}

// The same ten records feed three tables: discharges counted, stay-days added up, and stay-days by
// residence district. Differences between the expected rows therefore come from the grouping and
// the measure alone.
TEST(ServiceTables, DischargesAndStaysByServiceAndSex) {
    FilterView view;
    // The returned closure keeps a reference to view and a copy of t. view must outlive the cases,
    // which is why it is declared before them.
    auto program = [&view](ServiceTable t) {
        return [&view, t](UnitRoot& r) { return runReport(r.ctx, view, serviceTable(t), reports::test::march7()); };
    };
    auto none = [](UnitRoot&) {};
    // Names are expected with the blanks of their fixed-width fields, since the cells store them
    // that way.
    const std::string e11 = padRight("HOSPITAL ONCE", 80), e12 = padRight("HOSPITAL DOCE", 80),
                      e31 = padRight("HOSPITAL TREINTAIUNO", 80);
    const std::string med = caption("240100", "MEDICINA GENERAL"), cir = caption("240600", "CIRUGIA GENERAL"),
                      gin = caption("250601", "GINECOLOGIA");
    // The last two arguments are men and women, given as text because the reader returns every
    // value as text.
    auto est = [](const char* code, const std::string& name, const char* cat, const std::string& service, const char* m,
                  const char* f) {
        return std::vector<std::string>{code, name, padRight(cat, 5), service, m, f};
    };
    std::vector<Sheet> cases = {
        // A discharge of neither sex still makes its group's row; those without a
        // master row or a service drop out.
        {"r_egr_04", none, program(ServiceTable::Discharges), "R04_Egr_Ups_Sexo", "Hoja1",
         {{"Hoja1!G2", "03/07/2016"}, {"Hoja1!C5", "01-31 MARZO 2016"}, {"Hoja1!C6", "- - -"}, {"Hoja1!B5", "Periodo :"}},
         11,
         {est("0000000011", e11, "II-1", med, "2", "1"), est("0000000011", e11, "II-1", cir, "0", "1"),
          est("0000000012", e12, "II-2", med, "1", "0"), est("0000000012", e12, "II-2", gin, "0", "0"),
          est("0000000031", e31, "III-1", med, "0", "1")}},
        {"r_egr_05", none, program(ServiceTable::Stays), "R05_Egr_Ups_Estancias", "Hoja1",
         {{"Hoja1!K2", "03/07/2016"}, {"Hoja1!C5", "01-31 MARZO 2016"}, {"Hoja1!C6", "- - -"}}, 11,
         {est("0000000011", e11, "II-1", med, "4", "1"), est("0000000011", e11, "II-1", cir, "0", "5"),
          est("0000000012", e12, "II-2", med, "2", "0"), est("0000000012", e12, "II-2", gin, "0", "0"),
          est("0000000031", e31, "III-1", med, "0", "7")}},
        // Every report criterion applies.
        {"r_egr_05 of one establishment and financier",
         [](UnitRoot& r) { r.scope(1, "23", "01", "01", "0000000011"), r.ctx.session.vm._vmfinanciador = "02"; },
         program(ServiceTable::Stays), "R05_Egr_Ups_Estancias", "Hoja1", {}, 11,
         {est("0000000011", e11, "II-1", med, "4", "1"), est("0000000011", e11, "II-1", cir, "0", "5")}},
        // By residence, the establishment plays no part: a record without a master row counts.
        {"r_egr_07", none, program(ServiceTable::Residence), "R06_Egr_Ups_Estancias_Reshab", "Hoja1",
         {{"Hoja1!L2", "03/07/2016"}, {"Hoja1!D5", "01-31 MARZO 2016"}, {"Hoja1!D6", "- - -"}}, 11,
         {{"150133", padRight("LIMA", 30), padRight("LIMA", 40), padRight("SAN JUAN DE MIRAFLORES", 40), cir, "0", "5"},
          {"150142", padRight("LIMA", 30), padRight("LIMA", 40), padRight("VILLA EL SALVADOR", 40), med, "6", "1"},
          {"150142", padRight("LIMA", 30), padRight("LIMA", 40), padRight("VILLA EL SALVADOR", 40), gin, "0", "0"},
          {"150201", padRight("LIMA", 30), padRight("BARRANCA", 40), padRight("BARRANCA", 40), med, "0", "7"}}},
        {"r_egr_04 without records",
         [](UnitRoot& r) { r.ctx.session.vm._vmfechaini = {2010, 1, 1}, r.ctx.session.vm._vmfechafin = {2010, 1, 2}; },
         program(ServiceTable::Discharges), "R04_Egr_Ups_Sexo", "Hoja1", {{"Hoja1!G2", "03/07/2016"}}, 11, {}},
    };
    UnitRoot root;
    // Written once for all cases, which differ only in their report and criteria.
    root.records("egresos", stays());
    check(root, cases);
}

// The four diagnosis slots keep their positions, as the slot decides where a row lands in the
// list. Type "1" is an age in years and "2" one in months. The document number is the history
// number with a "1" in front.
Rec ncd(const char* numhc, std::array<std::string, 4> dx, double edad = 45, const char* tipoedad = "1",
        const char* fecegr = "31-03-2016") {
    Rec r;
    r.numhc = numhc;
    r.dx = std::move(dx);
    r.edad = edad;
    r.tipoedad = tipoedad;
    r.fecegr = fecegr;
    r.doc_iden = "1" + std::string(numhc);
    return r;
}

// The list goes slot by slot: first the rows from slot one, then those from slot two and slot
// three. Within slot one directorate 15 comes before 23, and the others follow in the order of the
// records.
TEST(NcdCaseList, OneRowPerRecordSlotAndCode) {
    std::vector<Rec> recs = {
        ncd("A", {"I10", "", "E119", ""}),                 // two rows, one per slot
        ncd("A", {"I10", "", "E119", ""}),                 // the same values: counted in them
        ncd("B", {"E11", "E110", "E116", "E787"}),         // pre-selected, no row
        ncd("C", {"E106", "E163", "I109", ""}),
        ncd("D", {"E149", "E149", "", ""}),                // one code in two slots: two rows
        ncd("E", {"I10", "", "", ""}, 6, "2"),             // months: band 0
        ncd("F", {"I10", "", "", ""}, 45, "1", "01-10-2015"),
        ncd("G", {"I10", "", "", ""}, 45, "1", "31-12-2015"),
        ncd("H", {"I10", "", "", ""}, 45, "1", "01-04-2016"),   // outside the period
    };
    // Position 7 is patient G. The age records are added after this line and at the end, so they
    // don't move it.
    recs[7].cod_disa = "15";   // another directorate: its row sorts first
    // Both ends of each age band, matched by position with the list below: 4 is still band 0, 5
    // and 11 are band 1, and 60 opens band 6. Patient E, aged 6 in months, goes to band 0,
    // although 6 years would be band 1.
    const int ages[] = {4, 5, 11, 12, 17, 18, 29, 30, 39, 40, 59, 60};
    const int bands[] = {0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6};
    for (int a : ages) recs.push_back(ncd(("Y" + std::to_string(a)).c_str(), {"I10", "", "", ""}, a));

    // Builds the fourteen columns in sheet order, from adm in column A to cant in column N, with
    // texts padded to their field widths.
    auto row = [](const char* adm, const char* numhc, const char* code, int edad, const char* tipo, const char* day,
                  int gedad, int mes, int cant) {
        return std::vector<std::string>{adm, "150142", "0000000011", padRight(code, 5), std::to_string(edad), tipo, day,
                                        padRight(numhc, 15), padRight("1" + std::string(numhc), 11), padRight("PEREZ", 50),
                                        padRight("ANA", 50), std::to_string(gedad), std::to_string(mes),
                                        std::to_string(cant)};
    };
    // The two equal records of patient A become one row with a count of 2. F was discharged on the
    // first day of the period and is kept.
    std::vector<std::vector<std::string>> rows = {
        row("150101", "G", "I10", 45, "1", "2015-12-31", 5, 12, 1),
        row("230101", "A", "I10", 45, "1", "2016-03-31", 5, 3, 2),
        row("230101", "D", "E149", 45, "1", "2016-03-31", 5, 3, 1),
        row("230101", "E", "I10", 6, "2", "2016-03-31", 0, 3, 1),
        row("230101", "F", "I10", 45, "1", "2015-10-01", 5, 10, 1),
    };
    for (size_t i = 0; i < 12; ++i)
        rows.push_back(row("230101", ("Y" + std::to_string(ages[i])).c_str(), "I10", ages[i], "1", "2016-03-31", bands[i], 3, 1));
    // D has the same code in slots one and two, so this row repeats an earlier one exactly. The
    // slot itself is not a column.
    rows.push_back(row("230101", "D", "E149", 45, "1", "2016-03-31", 5, 3, 1));
    rows.push_back(row("230101", "A", "E119", 45, "1", "2016-03-31", 5, 3, 2));
    rows.push_back(row("230101", "C", "I109", 45, "1", "2016-03-31", 5, 3, 1));

    // HTA holds the captions, and row 1 of Hoja1 the field names, so the data begins in row 2.
    std::map<std::string, std::string> cells = {
        {"HTA!J2", "03/07/2016"}, {"HTA!C4", "01-31 MARZO 2016"}, {"HTA!C5", "- - -"},
        {"HTA!C6", "Edad Según ETAPAS DE VIDA"}, {"Hoja1!A1", "adm"}, {"Hoja1!G1", "fecegr"}, {"Hoja1!N1", "cant"}};
    FilterView view;
    view.txtEdad = "Según ETAPAS DE VIDA";
    // The argument names the record table to read, so one program covers discharges and
    // emergencies.
    auto program = [&view](const char* xtabla) {
        return [&view, xtabla](UnitRoot& r) { return runReport(r.ctx, view, ncdCases(xtabla), reports::test::march7()); };
    };
    // Moves only the start date back to October 2015, so that F and G fall inside. The period
    // caption in HTA!C4 is a text of its own and is still expected to say March.
    auto period = [](UnitRoot& r) { r.ctx.session.vm._vmfechaini = {2015, 10, 1}; };
    // In the emergency case the first slot, J189, gives no row and the second, I132, gives the
    // single one expected. In the last case the end date lies before all records, yet the captions
    // and field names must still be there.
    std::vector<Sheet> cases = {
        {"r_dnt egresos", period, program("egresos"), "R_DNT_Fto2016", "Hoja1", cells, 2, rows},
        {"r_dnt emergencias", period, program("emergencias"), "R_DNT_Fto2016", "Hoja1", {{"Hoja1!A1", "adm"}}, 2,
         {row("230101", "Z", "I132", 70, "1", "2016-03-31", 6, 3, 1)}},
        {"r_dnt without records", [](UnitRoot& r) { r.ctx.session.vm._vmfechafin = {2010, 1, 1}; }, program("egresos"),
         "R_DNT_Fto2016", "Hoja1", cells, 2, {}},
    };
    UnitRoot root;
    root.records("egresos", recs);
    root.records("emergencias", {ncd("Z", {"J189", "I132", "", ""}, 70)});
    check(root, cases);
}

}  // namespace
