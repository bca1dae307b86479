// The reports over record tables large enough to be read on several threads write the
// same workbooks as when they are read on one.
#include <gtest/gtest.h>

#include "dbf/scan.h"
#include "reports/maternal.h"
#include "reports/monthly.h"
#include "reports/morbidity.h"
#include "reports/ncd_list.h"
#include "reports/service_stays.h"
#include "reports/tests/morbidity_root.h"
#include "reports/tests/unit_root.h"
#include "workbook/package.h"

using namespace reports;
using reports::test::Rec;
using reports::test::UnitRoot;

namespace {

// 60,000 records (about 20 MB of discharges: several ranges), the first half in runs of
// one establishment, known or not, the second each one of another, over every month of
// 2016, with codes of every list the reports count; every 997th deleted.
std::vector<Rec> manyRecords() {
    // The empty entry gives records with no establishment at all.
    static const char* estab[] = {"0000000011", "0000000012", "0000000021", "0000000025", "0000000031",
                                  "0000000032", "0000000041", "0000000042", "0000000099", ""};
    static const char* dx[] = {"O800", "O829", "O842", "O801", "A090", "J189", "I10", "", "O839", "K359", "Z370"};
    static const char* cpt[] = {"", "Z372", "Z375", "59400", ""};
    static const char* ups[] = {"240100", "240600", "250601", "999999"};
    static const char* ubigeo[] = {"150142", "150133", "150108", "150201", "070101", "999999"};
    std::vector<Rec> out;
    for (int i = 0; i < 60000; ++i) {
        Rec r;
        // Up to record 29,999 the establishment changes every 37 records, so record 74 takes entry
        // 2, "0000000021"; from 30,000 on it changes at each record, so 30,001 takes entry 1.
        r.renipress = estab[(i < 30000 ? i / 37 : i) % 10];
        char date[16];
        // Days stop at 28 so that the date exists in every month. Record 100 gives day 1 + 16 and
        // month 1 + 14 % 12, "17-03-2016".
        std::snprintf(date, sizeof date, "%02d-%02d-2016", 1 + i % 28, 1 + (i / 7) % 12);
        r.fecegr = date;
        // The blank is decided first: record 33 has no sex although it is a multiple of 3, record
        // 3 gets "1" and record 4 gets "2".
        r.sexo = i % 11 == 0 ? "" : i % 3 ? "2" : "1";
        r.tipoedad = i % 5 == 0 ? "3" : "1";
        r.edad = i % 90;
        // A few cases of the non-communicable-disease list.
        if (i % 400 == 0) r.dx[3] = "I10X";
        // Only slots 0 to 2 are filled, which keeps the "I10X" set in slot 3. The step of 3 gives
        // a record three different entries: record 5 takes entries 5, 8 and 0, "J189", "O839" and
        // "O800".
        for (int k = 0; k < 3; ++k) {
            r.dx[static_cast<size_t>(k)] = dx[(i + 3 * k) % 11];
        }
        for (int k = 0; k < 4; ++k) {
            r.cpt[static_cast<size_t>(k)] = cpt[(i / 3 + k) % 5];
            // "P" wins where both tests match, as in slot 0 of record 0. Record 8 gets "P" in slot
            // 1, "R" in slot 3 and "D" in the other two.
            r.tipdiag[static_cast<size_t>(k)] = i % 7 == k ? "P" : i % 5 == k ? "R" : "D";
        }
        r.prof_parto = std::to_string(1 + i % 6);
        r.fecparto = date;
        r.rnvivo = i % 3;
        r.rnmuerto = i % 4 == 0;
        r.ups = ups[(i / 5) % 4];
        r.totalest = 1 + i % 9;
        r.ubigeo = r.e_ubig = ubigeo[(i / 13) % 6];
        // Odd records carry "23", the code the level 4 programs pass to setScope, so half the
        // records have it and half do not.
        r.cod_disa = i % 2 ? "23" : "24";
        out.push_back(std::move(r));
    }
    return out;
}

// One report to run both ways. The definition is made by a function, not stored, because it
// depends on the session as set up for that program.
struct Program {
    const char* name;
    std::function<ReportDefinition(const core::Session&)> make;
    int scope = 5;
    const char* ambito = "5";   // "1": the sheet names the establishment of the last record read
};

// The vector is built once and keeps its order, which the test relies on when it pairs programs
// with workbooks by index.
const std::vector<Program>& programs() {
    static const std::vector<Program> p = {
        {"r_egr_partos", [](const core::Session& s) { return unitRowDefinition(maternal(s, "Egreso", false)); }},
        {"r_egr_partos nivel 4", [](const core::Session& s) { return unitRowDefinition(maternal(s, "Parto", false)); }, 4},
        {"r_egr_partos_e", [](const core::Session& s) { return unitRowDefinition(maternal(s, "Parto", true)); }},
        {"r_tot_meses_t", [](const core::Session& s) { return unitRowDefinition(monthlyTotals(s, MonthlyProgram::Scope)); }},
        {"r_tot_meses_t nivel 4",
         [](const core::Session& s) { return unitRowDefinition(monthlyTotals(s, MonthlyProgram::Scope)); }, 4},
        {"r_tot_meses_t emergencias",
         [](const core::Session& s) { return unitRowDefinition(monthlyTotals(s, MonthlyProgram::Scope, "emergencias")); }},
        {"r_tot_meses_e",
         [](const core::Session& s) { return unitRowDefinition(monthlyTotals(s, MonthlyProgram::Establishment)); }},
        {"r_egr_04", [](const core::Session&) { return serviceTable(ServiceTable::Discharges); }},
        {"r_egr_05", [](const core::Session&) { return serviceTable(ServiceTable::Stays); }},
        {"r_egr_07", [](const core::Session&) { return serviceTable(ServiceTable::Residence); }},
        {"r_dnt", [](const core::Session&) { return ncdCases("egresos"); }},
        {"r_dnt emergencias", [](const core::Session&) { return ncdCases("emergencias"); }},
        {"r_morb_dx", [](const core::Session& s) { return morbidity(s, Classification::SubCategory, "egresos", ""); }},
        {"r_morb_dx establecimiento",
         [](const core::Session& s) { return morbidity(s, Classification::SubCategory, "egresos", ""); }, 5, "1"},
        {"r_morb_cat emergencias D",
         [](const core::Session& s) { return morbidity(s, Classification::Category, "emergencias", "D"); }},
        {"r_morb_gru emergencias *",
         [](const core::Session& s) { return morbidity(s, Classification::Group, "emergencias", "*"); }},
    };
    return p;
}

// Each program runs twice over the same tables, first limited to one thread and then without a
// limit, and the workbooks are compared only after all the runs are done.
TEST(ReportsOnThreads, WriteWhatOneThreadWrites) {
    UnitRoot root;
    const std::vector<Rec> recs = manyRecords();
    for (const char* table : {"egresos", "emergencias"}) {
        root.records(table, recs);
        dbf::Table t = dbf::Table::open(root.ctx.folders.data + table + ".dbf");
        // Marks records 0, 997, 1994 and so on to 59,820, 61 in each table, so that the reading
        // has deleted records spread along the whole file.
        for (size_t i = 0; i < recs.size(); i += 997) t.markDeleted(i);
        // If the scan took a single thread here, both runs would read the same way and equal
        // workbooks would prove nothing.
        ASSERT_GT(dbf::Scan(t).threads(), 1u) << table;
    }
    core::Session& s = root.ctx.session;
    s.vm._vmfechaini = {2016, 1, 1};
    s.vm._vmfechafin = {2016, 12, 31};
    s.g_s_ambito = "5";
    s._centinombre = "DIRESA";

    const FilterView view;
    std::vector<std::filesystem::path> files;   // one thread, then all, for each program
    for (const Program& p : programs()) {
        SCOPED_TRACE(p.name);
        // s refers to the session inside root.ctx, which runReport uses, so changes made for one
        // program would carry over to the next without this copy.
        const core::Session saved = s;
        if (p.scope == 4) reports::test::setScope(s, 4, "23");
        s.vm._vmgrupoetareo = "902";
        s.g_s_ambito = p.ambito;
        // The order matters: program i leaves its one-thread workbook at files[2 * i] and the
        // other at files[2 * i + 1]. A limit of 0 means no limit.
        for (unsigned threads : {1u, 0u}) {
            dbf::setScanThreadLimit(threads);
            // The definition is made anew for each run, so the second does not start from one the
            // first has already used.
            const ReportOutcome out = runReport(root.ctx, view, p.make(s), reports::test::march7());
            // Lifted before the assertion, which returns from the test on failure and would
            // otherwise leave the limit set for later tests.
            dbf::setScanThreadLimit(0);
            ASSERT_EQ(out.end, ReportEnd::Shown);
            files.push_back(out.workbook);
        }
        s = saved;
    }
    for (size_t i = 0; i < programs().size(); ++i) {
        SCOPED_TRACE(programs()[i].name);
        // The comparison is between the packages as read back, part by part, not between the files
        // on disk.
        const auto one = workbook::readPackage(files[2 * i]), many = workbook::readPackage(files[2 * i + 1]);
        EXPECT_TRUE(one == many) << "the workbooks differ";
        // Two empty reports would also be equal, so the cells are counted. The space in the search
        // text keeps column elements such as "<col " out of the count.
        size_t cells = 0;
        for (const auto& [part, bytes] : one)
            if (part.rfind("xl/worksheets/", 0) == 0)
                for (size_t at = bytes.find("<c "); at != std::string::npos; at = bytes.find("<c ", at + 1)) ++cells;
        EXPECT_GT(cells, 60u) << "a report with hardly any cells proves little";
    }
}

}  // namespace
