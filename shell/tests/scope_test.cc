/*
 * Runs the shell's scope helpers against small tables written for each case: argument splitting,
 * temporary names and their clean-up, the start-up configuration, the period and place filters,
 * report headings and the script `cmd`. Apart from the splitter's, the tests build a root, add
 * rows, put values in its session or tables and hand its context to the helper. A filter is judged
 * by walking the slot's table and collecting the record numbers it accepts, so the expected lists
 * are zero-based positions in the order the rows were added. Two tests fork a child, because the
 * clean-up of temporary files depends on whether the process that made them still runs.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>

#include "dbf/error.h"
#include "dbf/files.h"
#include "dbf/table.h"
#include "dbf/temp_files.h"
#include "shell/scope.h"
#include "shell/tests/fixture.h"

using namespace shell;

// Fields count from 1 and are cut at semicolons only, so field 2 of "34;LIMA SUR ;01" keeps its
// trailing blank. An empty field, a number past the last field and an empty text all give an empty
// string, which a caller cannot tell apart.
TEST(CArgumento, SplitsFieldsKeepingBlanks) {
    struct Case { const char* text; int n; const char* want; };
    const Case cases[] = {
        {"34;LIMA SUR ;01", 1, "34"}, {"34;LIMA SUR ;01", 2, "LIMA SUR "}, {"34;LIMA SUR ;01", 3, "01"},
        {"34;LIMA SUR ;01", 4, ""},   {"a;;c", 2, ""},                    {"", 1, ""},
        {" x y ", 1, " x y "},
    };
    for (const Case& c : cases) EXPECT_EQ(CArgumento(c.text, c.n), c.want) << c.text << " #" << c.n;
}

TEST(NomArchTmp, GivesFreshNamesInTheTemporaryFolder) {
    ShellRoot r;
    std::string a = NomArchTmp(r.ctx), b = NomArchTmp(r.ctx);
    // No file has been created between the two calls, so the names must differ without the first
    // one being visible on disk.
    EXPECT_NE(a, b);
    EXPECT_EQ(a.rfind(r.ctx.folders.temp + "~", 0), 0u);
    // A tilde, seven more characters and the four of ".tmp" make twelve characters after the
    // folder.
    EXPECT_EQ(a.size(), r.ctx.folders.temp.size() + 1 + 7 + 4);
    EXPECT_EQ(a.substr(a.size() - 4), ".tmp");
    std::ofstream(a) << "x";
    // Once the first name exists as a file, a later call must still avoid it.
    EXPECT_NE(NomArchTmp(r.ctx), a);
}

// The work table of a run killed outright goes with the next name any run takes; one of
// a run that still goes on stays.
TEST(NomArchTmp, RemovesWhatKilledRunsLeftInTheTemporaryFolder) {
    ShellRoot r;
    std::filesystem::create_directories(r.ctx.folders.temp);
    // This name belongs to the test process itself, which lives through the whole test, so its
    // table must survive both later clean-ups: the child's and the one below.
    const std::string mine = NomArchTmp(r.ctx);
    dbf::Table::create(mine, {dbf::Field::character("codigo", 6)}).close();
    // The child inherits the same root and so writes to the same folder. SIGKILL ends it with no
    // destructor or exit handler run, which leaves its table on disk and the parent's root
    // untouched.
    pid_t killed = ::fork();
    if (killed == 0) {
        dbf::Table::create(NomArchTmp(r.ctx), {dbf::Field::character("codigo", 6)}).close();
        ::raise(SIGKILL);
    }
    ::waitpid(killed, nullptr, 0);
    // The child has been waited for, so it is surely gone, yet its table is still there beside the
    // parent's: a file left by a killed run stays until some run asks for a name.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(r.ctx.folders.temp), {}), 2);
    // Called for its side effect, so the name is dropped. It creates no file of its own, which is
    // why the count falls from 2 to 1 and not back to 2.
    NomArchTmp(r.ctx);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(r.ctx.folders.temp), {}), 1);
    EXPECT_TRUE(std::filesystem::exists(mine));
}

// At start-up what a stopped run left goes from every folder of the root where runs
// write, whatever pass left it; what a running one holds stays.
TEST(RemoveLeftovers, WhatStoppedRunsLeftGoesFromEveryFolderOfTheRoot) {
    ShellRoot r;
    const std::vector<std::string> folders = {"Temp/", "Reportes/", "Data/", "interfa/egresos/trama/",
                                              "interfa/emergencia/trama/", "interfa/egresos/output/",
                                              "interfa/emergencia/output/", "interfa/egresos/input/"};
    for (const std::string& f : folders) std::filesystem::create_directories(r.ctx.folders.root + f);
    pid_t stopped = ::fork();
    if (stopped == 0) {
        for (const std::string& f : folders) {
            const std::string folder = r.ctx.folders.root + f;
            // Two kinds of leftover are made: a work file, where only a name is handed out and the
            // file must be written here, and a temporary beside a report, which comes already
            // created with an open descriptor. Closing that descriptor leaves the file in place.
            if (f == "Temp/") std::ofstream(dbf::workFileName(folder)) << "x";
            else ::close(dbf::createSiblingTemp(folder + "R_PLANO.xlsx").fd);
        }
        ::_exit(0);   // as a kill would: nothing removed
    }
    ::waitpid(stopped, nullptr, 0);
    // Put in a folder where the child also left a file, so the clean-up has to tell the two apart
    // by owner and not by folder. The descriptor is closed at once, so sparing the file cannot
    // depend on it staying open.
    dbf::TempFile mine = dbf::createSiblingTemp(r.ctx.folders.root + "Reportes/R01.xlsx");
    ::close(mine.fd);
    removeLeftovers(r.ctx);
    for (const std::string& f : folders) {
        std::vector<std::string> left;
        for (const auto& e : std::filesystem::directory_iterator(r.ctx.folders.root + f))
            left.push_back(e.path().filename().string());
        const std::string kept = std::filesystem::path(mine.path).filename().string();
        // The whole listing is compared, so a leftover that stays and a live file that goes both
        // fail. The only name expected anywhere is the parent's own in "Reportes/".
        EXPECT_EQ(left, f == "Reportes/" ? std::vector<std::string>{kept} : std::vector<std::string>{}) << f;
    }
    // The clean-up spared this file because its owner still runs, so the owner removes it.
    dbf::discardTemp(mine.path);
}

TEST(MiAmbito, TakesTheFirstActiveRowOrLeavesTheApplicationUnconfigured) {
    ShellRoot r;
    r.configTable();
    {
        // The inner block closes the table before miAmbito reads it. The row is inactive
        // (`cf_estado` "0"), so neither its scope "2" nor its period 2016 may reach the session.
        dbf::Table t = dbf::Table::open(r.ctx.tables.pathOf("config"));
        ShellRoot::add(t, {{"cf_ambito", "2"}, {"cf_periodo", 2016}, {"cf_estado", "0"}});
    }
    // A stale scope is set first, so the empty string below shows that miAmbito clears it and does
    // not merely leave it alone.
    r.ctx.session.g_s_ambito = "3";
    miAmbito(r.ctx);
    EXPECT_EQ(r.ctx.session.g_s_ambito, "");
    // With no active row the period becomes 9999, not zero and not the inactive row's 2016.
    EXPECT_EQ(r.ctx.session.g_n_periodo, 9999);
    {
        dbf::Table t = dbf::Table::open(r.ctx.tables.pathOf("config"));
        // Added behind the inactive row, so the search has to pass over that one to reach it.
        ShellRoot::add(t, {{"cf_ambito", "1"}, {"cf_periodo", 2017}, {"cf_disa", "34"}, {"cf_red", "02"},
                           {"cf_micro", "00"}, {"cf_estab", "0000006201"}, {"cf_estado", "1"}});
    }
    miAmbito(r.ctx);
    EXPECT_EQ(r.ctx.session.g_s_ambito, "1");
    EXPECT_EQ(r.ctx.session.g_n_periodo, 2017);
    EXPECT_EQ(r.ctx.session.g_crenipress, "0000006201");
    EXPECT_EQ(r.ctx.session.g_ccod_mred, "00");
    // miAmbito leaves no table open behind it.
    EXPECT_EQ(r.ctx.tables.openCount(), 0u);
}

// The level picks which session fields count: 5 looks at the period alone, 4 at the directorate, 3
// at directorate and network, 6 at the department, 1 at the establishment. The place is looked up
// in `kabmesta` by the discharge's `renipress`.
TEST(SetFilterX, KeepsThePeriodAndTheScopeThroughTheMaster) {
    ShellRoot r;
    dbf::Table k = r.table("kabmesta", {dbf::Field::character("estcests", 10), dbf::Field::character("estcdisa", 2),
                                        dbf::Field::character("estcred", 2), dbf::Field::character("estcmicred", 2),
                                        dbf::Field::character("estcdpto", 2), dbf::Field::character("estcprov", 2),
                                        dbf::Field::character("estcdist", 2)});
    ShellRoot::add(k, {{"estcests", "0000000001"}, {"estcdisa", "23"}, {"estcred", "01"}, {"estcdpto", "15"}});
    ShellRoot::add(k, {{"estcests", "0000000002"}, {"estcdisa", "34"}, {"estcred", "02"}, {"estcdpto", "07"}});
    dbf::Table e = r.table("egresos", {dbf::Field::character("renipress", 10), dbf::Field::date("fecegr")});
    ShellRoot::add(e, {{"renipress", "0000000001"}, {"fecegr", dbf::Date{2016, 3, 1}}});
    ShellRoot::add(e, {{"renipress", "0000000002"}, {"fecegr", dbf::Date{2016, 3, 2}}});
    ShellRoot::add(e, {{"renipress", "0000000001"}, {"fecegr", dbf::Date{2017, 1, 1}}});
    // This establishment has no row in the master, so the discharge passes at level 5, where no
    // place is asked for, and drops out at the levels that need the master.
    ShellRoot::add(e, {{"renipress", "0000000009"}, {"fecegr", dbf::Date{2016, 3, 2}}});
    k.close();
    e.close();
    // Sets every session field the cases vary and opens `egresos` again on each call, so no value
    // from an earlier level carries over. The filter is found on the slot with the alias `ladata`.
    auto kept = [&](int level, const char* disa, const char* red, const char* dpto, const char* estab) {
        core::Session& s = r.ctx.session;
        s.vm._vmnivel = level;
        s.vm._vmfechaini = {2016, 1, 1};
        s.vm._vmfechafin = {2016, 12, 31};
        s._cdisa = disa; s._cred = red; s._cdpto = dpto; s._ccodestab = estab;
        r.ctx.tables.opendbf("egresos");
        EXPECT_TRUE(SetFilterX(r.ctx));
        auto* slot = r.ctx.tables.find("ladata");
        std::vector<size_t> rows;
        slot->table.forEach([&](const dbf::RowView& row) { if (slot->filter(row)) rows.push_back(row.recno()); });
        return rows;
    };
    // Record 2 is dated 2017 and falls outside the period; the other three stay.
    EXPECT_EQ(kept(5, "", "", "", ""), (std::vector<size_t>{0, 1, 3}));
    // Directorate 23 is establishment 0000000001, which has records 0 and 2; the period removes
    // record 2.
    EXPECT_EQ(kept(4, "23", "", "", ""), (std::vector<size_t>{0}));
    EXPECT_EQ(kept(3, "34", "02", "", ""), (std::vector<size_t>{1}));
    EXPECT_EQ(kept(6, "", "", "07", ""), (std::vector<size_t>{1}));
    EXPECT_EQ(kept(1, "", "", "", "0000000002"), (std::vector<size_t>{1}));
    // A level outside the known ones is refused with false.
    r.ctx.session.vm._vmnivel = 9;
    EXPECT_FALSE(SetFilterX(r.ctx));
}

// TablaRepo returns the path of a work table it has already created. opendbf_b builds its file
// name from the table's name and the year of the period's first day.
TEST(OlderReportHelpers, WorkTableAndYearTable) {
    ShellRoot r;
    std::string work = TablaRepo(r.ctx);
    dbf::Table t = dbf::Table::open(work);
    ASSERT_EQ(t.fields().size(), 21u);
    EXPECT_EQ(t.field("col18").length, 10);
    EXPECT_EQ(t.field("desc1").length, 80);
    r.ctx.session.vm._vmfechaini = {2015, 1, 1};
    r.ctx.session._pathanno = r.ctx.folders.root + "2015/";
    // The year's folder does not exist yet, so the call returns false and tells the user which
    // year is absent.
    EXPECT_FALSE(opendbf_b(r.ctx, "qor"));
    EXPECT_TRUE(r.ui.saw("El Año 2015, no ha sido importado ni procesado"));
    std::filesystem::create_directories(r.ctx.session._pathanno);
    dbf::Table::create(r.ctx.session._pathanno + "qor_2015.dbf", {dbf::Field::character("x", 1)}).close();
    EXPECT_TRUE(opendbf_b(r.ctx, "qor"));
    // The year's table takes slot 1 under the alias `ladata`, the same alias the filter tests look
    // for.
    EXPECT_EQ(r.ctx.tables.slot(1)->alias, "ladata");
}

namespace {

// The rows of the table in a slot that its filter keeps.
std::vector<size_t> keptRows(core::TableSet::Slot& slot) {
    std::vector<size_t> rows;
    slot.table.forEach([&](const dbf::RowView& row) { if (slot.filter(row)) rows.push_back(row.recno()); });
    return rows;
}

}  // namespace

// Differs from SetFilterX in two ways: it works on slot 11, and it finds the place in `establec`
// through `cod_estab`. Only level 1 compares `renipress` directly.
TEST(SetFilterD, KeepsThePeriodAndTheScopeThroughTheQorEstablishment) {
    ShellRoot r;
    dbf::Table e = r.table("establec", {dbf::Field::character("cod_estab", 9), dbf::Field::character("cod_disa", 2),
                                        dbf::Field::character("cod_red", 2), dbf::Field::character("cod_mic", 2),
                                        dbf::Field::character("cod_dpto", 2), dbf::Field::character("cod_prov", 2),
                                        dbf::Field::character("cod_dist", 2)});
    ShellRoot::add(e, {{"cod_estab", "000000001"}, {"cod_disa", "23"}, {"cod_red", "01"}, {"cod_mic", "02"}, {"cod_dpto", "15"}});
    ShellRoot::add(e, {{"cod_estab", "000000002"}, {"cod_disa", "34"}, {"cod_red", "02"}, {"cod_mic", "00"}, {"cod_dpto", "07"}});
    dbf::Table q = r.table("qor", {dbf::Field::character("renipress", 10), dbf::Field::character("cod_estab", 9),
                                   dbf::Field::date("fecegr")});
    ShellRoot::add(q, {{"renipress", "0000000001"}, {"cod_estab", "000000001"}, {"fecegr", dbf::Date{2016, 3, 1}}});
    ShellRoot::add(q, {{"renipress", "0000000002"}, {"cod_estab", "000000002"}, {"fecegr", dbf::Date{2016, 3, 2}}});
    ShellRoot::add(q, {{"renipress", "0000000001"}, {"cod_estab", "000000001"}, {"fecegr", dbf::Date{2017, 1, 1}}});
    // Its `cod_estab` is not in `establec`, so only the level that checks the period alone keeps
    // it.
    ShellRoot::add(q, {{"renipress", "0000000009"}, {"cod_estab", "000000009"}, {"fecegr", dbf::Date{2016, 3, 2}}});
    // The establishment comes from `cod_estab`, not `renipress`, above the establishment level.
    ShellRoot::add(q, {{"renipress", "0000000002"}, {"cod_estab", "000000001"}, {"fecegr", dbf::Date{2016, 5, 5}}});
    e.close();
    q.close();
    EXPECT_FALSE(SetFilterD(r.ctx));   // nothing in slot 11

    struct Case {
        int level;
        const char *disa, *red, *mred, *dpto, *estab;
        std::vector<size_t> kept;
    };
    // Record 4 separates the two keys: its `cod_estab` is the first establishment and its
    // `renipress` the second. Directorate 23 therefore keeps 0 and 4, while establishment
    // 0000000002 at level 1 keeps 1 and 4. Micro-network "00" under directorate 23 and network 01
    // keeps nothing, since that establishment has "02": "00" is compared like any other code and
    // does not mean all.
    const Case cases[] = {
        {5, "", "", "", "", "", {0, 1, 3, 4}},
        {4, "23", "", "", "", "", {0, 4}},
        {3, "34", "02", "", "", "", {1}},
        {2, "23", "01", "02", "", "", {0, 4}},
        {2, "23", "01", "00", "", "", {}},
        {6, "", "", "", "07", "", {1}},
        {1, "", "", "", "", "0000000002", {1, 4}},
    };
    for (const Case& c : cases) {
        core::Session& s = r.ctx.session;
        s.vm._vmnivel = c.level;
        s.vm._vmfechaini = {2016, 1, 1};
        s.vm._vmfechafin = {2016, 12, 31};
        s._cdisa = c.disa; s._cred = c.red; s._cmred = c.mred; s._cdpto = c.dpto; s._ccodestab = c.estab;
        // SetFilterD reads slot 11, so the table is opened there again before each case.
        r.ctx.tables.open(11, "qor", "qor");
        ASSERT_TRUE(SetFilterD(r.ctx)) << "nivel " << c.level;
        EXPECT_EQ(keptRows(*r.ctx.tables.slot(11)), c.kept) << "nivel " << c.level;
    }
    r.ctx.session.vm._vmnivel = 9;
    EXPECT_FALSE(SetFilterD(r.ctx));
}

TEST(OlderReportHelpers, HeadingLinesAndSingleRow) {
    ShellRoot r;
    dbf::Table t = r.table("etareo", {dbf::Field::character("reporte", 3), dbf::Field::numeric("eta_cod", 2),
                                      dbf::Field::character("eta_desc", 25), dbf::Field::character("eta_abrev", 11)});
    // Stored out of code order, with another set between.
    ShellRoot::add(t, {{"reporte", "901"}, {"eta_cod", 2}, {"eta_desc", "NIÑO"}, {"eta_abrev", "1-11A"}});
    // Belongs to set 902, so its band "0-4A" must not show among the headings of 901.
    ShellRoot::add(t, {{"reporte", "902"}, {"eta_cod", 1}, {"eta_desc", "0 A 4"}, {"eta_abrev", "0-4A"}});
    // Codes sort as numbers: 1, 2, 10 gives 0-28D, 1-11A, 60A+. Sorted as plain text, 10 would
    // come before 2.
    ShellRoot::add(t, {{"reporte", "901"}, {"eta_cod", 10}, {"eta_desc", "ADULTO MAYOR"}, {"eta_abrev", "60A+"}});
    ShellRoot::add(t, {{"reporte", "901"}, {"eta_cod", 1}, {"eta_desc", "NEONATO"}, {"eta_abrev", "0-28D"}});
    t.close();
    using Lines = std::vector<std::vector<std::string>>;
    struct Case {
        const char* name;
        std::function<ReportArray()> build;
        Lines headings;
        std::string row;
    };
    // Returns a function so that the age set is written to the session when the case is built.
    // Written while the list of cases is being filled, the last set would hold for all of them.
    auto m1 = [&](const char* set) {
        return [&r, set] {
            r.ctx.session.vm._vmgrupoetareo = set;
            return ReDimArrM1(r.ctx);
        };
    };
    // Each of the two groups has a total and one column per band, after the description: 1 + 2 *
    // (1 + 3) = 9 columns for set 901, 3 for set 905, which has no bands, and 7 for the two sexes.
    // The first line names a group over its first column and leaves the rest blank.
    const Case cases[] = {
        {"ReDimArrM1 901", m1("901"),
         {{"DESCRIPCION.", "ATENDIDOS", "", "", "", "ATENCIONES", "", "", ""},
          {"", "TOTAL", "0-28D", "1-11A", "60A+", "TOTAL", "0-28D", "1-11A", "60A+"}},
         "TOTAL"},
        {"ReDimArrM1 sin bandas", m1("905"), {{"DESCRIPCION.", "ATENDIDOS", "ATENCIONES"}, {"", "TOTAL", "TOTAL"}}, "TOTAL"},
        {"ReDimArrM2", [] { return ReDimArrM2(); },
         {{"DESCRIPCION.", "ATENDIDOS", "", "", "ATENCIONES", "", ""},
          {"", "TOTAL", "MASCULINO", "FEMENINO", "TOTAL", "MASCULINO", "FEMENINO"}},
         "TOTAL GENERAL"},
    };
    for (const Case& c : cases) {
        ReportArray a = c.build();
        EXPECT_EQ(a.headings, c.headings) << c.name;
        ASSERT_EQ(a.rows.size(), 1u) << c.name;
        EXPECT_EQ(a.rows[0].description, c.row) << c.name;
        // One zero count for each column but the description, so 8 for set 901.
        EXPECT_EQ(a.rows[0].counts, std::vector<double>(c.headings[0].size() - 1, 0.0)) << c.name;
    }
}

// A root with the tables of the developer script `cmd`.
struct CmdRoot : ShellRoot {
    // Directorates 33 and 34 and professions 01, 45 and 30 give the cases both sides of each test:
    // 01 and 45 count as physicians, 30 does not. `etnias` and `egresos` start empty.
    CmdRoot() {
        dbf::Table k = table("kabmesta", {dbf::Field::character("estcests", 10), dbf::Field::character("estcdisa", 2)});
        add(k, {{"estcests", "0000000001"}, {"estcdisa", "33"}});
        add(k, {{"estcests", "0000000002"}, {"estcdisa", "34"}});
        dbf::Table m = table("medicos", {dbf::Field::character("codpsal", 11), dbf::Field::character("cod_prof", 2)});
        add(m, {{"codpsal", "14444444401"}, {"cod_prof", "01"}});
        add(m, {{"codpsal", "14444444445"}, {"cod_prof", "45"}});
        add(m, {{"codpsal", "15555555530"}, {"cod_prof", "30"}});
        table("etnias", {dbf::Field::character("codetni", 2)});
        table("egresos", {dbf::Field::character("numhc", 15), dbf::Field::character("renipress", 10),
                          dbf::Field::date("fecegr"), dbf::Field::character("financia", 2),
                          dbf::Field::character("codpsal", 11), dbf::Field::character("etnia", 2)});
    }
};

TEST(Cmd, KeepsThe2016DischargesOfDirectorate33WithFinancier02AndAPhysician) {
    CmdRoot r;
    struct Case {
        const char* numhc;
        const char* renipress;
        dbf::Date fecegr;
        const char* financia;
        const char* codpsal;
        bool kept;
    };
    // Both ends of 2016 are kept and an empty date is not. A discharge whose establishment or
    // professional has no row in the related table is dropped. Financier "0" is refused, so a
    // shorter value is not taken as a match for "02".
    const Case cases[] = {
        {"KEPT", "0000000001", {2016, 6, 1}, "02", "14444444401", true},
        {"FIRSTDAY", "0000000001", {2016, 1, 1}, "02", "14444444445", true},
        {"LASTDAY", "0000000001", {2016, 12, 31}, "02 ", "14444444401", true},
        {"2015", "0000000001", {2015, 12, 31}, "02", "14444444401", false},
        {"2017", "0000000001", {2017, 1, 1}, "02", "14444444401", false},
        {"NODATE", "0000000001", {}, "02", "14444444401", false},
        {"DISA34", "0000000002", {2016, 6, 1}, "02", "14444444401", false},
        {"NOMASTER", "0000000009", {2016, 6, 1}, "02", "14444444401", false},
        {"FIN03", "0000000001", {2016, 6, 1}, "03", "14444444401", false},
        {"FIN0", "0000000001", {2016, 6, 1}, "0", "14444444401", false},
        {"NURSE", "0000000001", {2016, 6, 1}, "02", "15555555530", false},
        {"NOPROF", "0000000001", {2016, 6, 1}, "02", "19999999999", false},
    };
    {
        // Rows go in by case order, so a record's number equals its case's index, which the
        // expected list relies on. `etnia` is left unset and `etnias` is empty, yet rows are kept:
        // that relation does not filter.
        dbf::Table e = dbf::Table::open(r.ctx.tables.pathOf("egresos"));
        for (const Case& c : cases)
            ShellRoot::add(e, {{"numhc", c.numhc}, {"renipress", c.renipress}, {"fecegr", c.fecegr},
                               {"financia", c.financia}, {"codpsal", c.codpsal}});
    }
    cmd(r.ctx.tables);
    core::TableSet::Slot* ladata = r.ctx.tables.find("ladata");
    ASSERT_NE(ladata, nullptr);
    // The related tables must remain open after `cmd` returns, along with `ladata`.
    for (const char* related : {"kabmesta", "medicos", "etnias"}) EXPECT_TRUE(r.ctx.tables.isOpen(related)) << related;
    std::vector<size_t> want;
    for (size_t i = 0; i < std::size(cases); ++i)
        if (cases[i].kept) want.push_back(i);
    EXPECT_EQ(keptRows(*ladata), want);
}

TEST(Cmd, ATableWithoutAColumnItReadsIsNamed) {
    CmdRoot r;
    // Sets up `egresos` without `financia`. `numhc` is absent as well, but the error has to name
    // `financia`.
    r.table("egresos", {dbf::Field::character("renipress", 10), dbf::Field::date("fecegr"),
                        dbf::Field::character("codpsal", 11), dbf::Field::character("etnia", 2)});
    try {
        cmd(r.ctx.tables);
        // Reached only if `cmd` returns without throwing.
        FAIL() << "sin financia";
    } catch (const dbf::Error& e) {
        EXPECT_EQ(e.code(), dbf::ErrorCode::NoSuchField);
        EXPECT_NE(std::string(e.what()).find("financia"), std::string::npos) << e.what();
    }
    std::filesystem::remove(r.ctx.tables.pathOf("etnias"));
    EXPECT_THROW(cmd(r.ctx.tables), dbf::Error);
}
