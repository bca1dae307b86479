#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "dbf/files.h"
#include "dbf/table.h"
#include "dbf/temp_files.h"
#include "shell/scope.h"
#include "shell/tests/fixture.h"

using namespace shell;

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
    EXPECT_NE(a, b);
    EXPECT_EQ(a.rfind(r.ctx.folders.temp + "~", 0), 0u);
    EXPECT_EQ(a.size(), r.ctx.folders.temp.size() + 1 + 7 + 4);
    EXPECT_EQ(a.substr(a.size() - 4), ".tmp");
    std::ofstream(a) << "x";
    EXPECT_NE(NomArchTmp(r.ctx), a);
}

// The work table of a run killed outright goes with the next name any run takes; one of
// a run that still goes on stays.
TEST(NomArchTmp, RemovesWhatKilledRunsLeftInTheTemporaryFolder) {
    ShellRoot r;
    std::filesystem::create_directories(r.ctx.folders.temp);
    const std::string mine = NomArchTmp(r.ctx);
    dbf::Table::create(mine, {dbf::Field::character("codigo", 6)}).close();
    pid_t killed = ::fork();
    if (killed == 0) {
        dbf::Table::create(NomArchTmp(r.ctx), {dbf::Field::character("codigo", 6)}).close();
        ::raise(SIGKILL);
    }
    ::waitpid(killed, nullptr, 0);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(r.ctx.folders.temp), {}), 2);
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
            if (f == "Temp/") std::ofstream(dbf::workFileName(folder)) << "x";
            else ::close(dbf::createSiblingTemp(folder + "R_PLANO.xlsx").fd);
        }
        ::_exit(0);   // as a kill would: nothing removed
    }
    ::waitpid(stopped, nullptr, 0);
    dbf::TempFile mine = dbf::createSiblingTemp(r.ctx.folders.root + "Reportes/R01.xlsx");
    ::close(mine.fd);
    removeLeftovers(r.ctx);
    for (const std::string& f : folders) {
        std::vector<std::string> left;
        for (const auto& e : std::filesystem::directory_iterator(r.ctx.folders.root + f))
            left.push_back(e.path().filename().string());
        const std::string kept = std::filesystem::path(mine.path).filename().string();
        EXPECT_EQ(left, f == "Reportes/" ? std::vector<std::string>{kept} : std::vector<std::string>{}) << f;
    }
    dbf::discardTemp(mine.path);
}

TEST(MiAmbito, TakesTheFirstActiveRowOrLeavesTheApplicationUnconfigured) {
    ShellRoot r;
    r.configTable();
    {
        dbf::Table t = dbf::Table::open(r.ctx.tables.pathOf("config"));
        ShellRoot::add(t, {{"cf_ambito", "2"}, {"cf_periodo", 2016}, {"cf_estado", "0"}});
    }
    r.ctx.session.g_s_ambito = "3";
    miAmbito(r.ctx);
    EXPECT_EQ(r.ctx.session.g_s_ambito, "");
    EXPECT_EQ(r.ctx.session.g_n_periodo, 9999);
    {
        dbf::Table t = dbf::Table::open(r.ctx.tables.pathOf("config"));
        ShellRoot::add(t, {{"cf_ambito", "1"}, {"cf_periodo", 2017}, {"cf_disa", "34"}, {"cf_red", "02"},
                           {"cf_micro", "00"}, {"cf_estab", "0000006201"}, {"cf_estado", "1"}});
    }
    miAmbito(r.ctx);
    EXPECT_EQ(r.ctx.session.g_s_ambito, "1");
    EXPECT_EQ(r.ctx.session.g_n_periodo, 2017);
    EXPECT_EQ(r.ctx.session.g_crenipress, "0000006201");
    EXPECT_EQ(r.ctx.session.g_ccod_mred, "00");
    EXPECT_EQ(r.ctx.tables.openCount(), 0u);
}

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
    ShellRoot::add(e, {{"renipress", "0000000009"}, {"fecegr", dbf::Date{2016, 3, 2}}});
    k.close();
    e.close();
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
    EXPECT_EQ(kept(5, "", "", "", ""), (std::vector<size_t>{0, 1, 3}));
    EXPECT_EQ(kept(4, "23", "", "", ""), (std::vector<size_t>{0}));
    EXPECT_EQ(kept(3, "34", "02", "", ""), (std::vector<size_t>{1}));
    EXPECT_EQ(kept(6, "", "", "07", ""), (std::vector<size_t>{1}));
    EXPECT_EQ(kept(1, "", "", "", "0000000002"), (std::vector<size_t>{1}));
    r.ctx.session.vm._vmnivel = 9;
    EXPECT_FALSE(SetFilterX(r.ctx));
}

TEST(OlderReportHelpers, WorkTableAndYearTable) {
    ShellRoot r;
    std::string work = TablaRepo(r.ctx);
    dbf::Table t = dbf::Table::open(work);
    ASSERT_EQ(t.fields().size(), 21u);
    EXPECT_EQ(t.field("col18").length, 10);
    EXPECT_EQ(t.field("desc1").length, 80);
    r.ctx.session.vm._vmfechaini = {2015, 1, 1};
    r.ctx.session._pathanno = r.ctx.folders.root + "2015/";
    EXPECT_FALSE(opendbf_b(r.ctx, "qor"));
    EXPECT_TRUE(r.ui.saw("El Año 2015, no ha sido importado ni procesado"));
    std::filesystem::create_directories(r.ctx.session._pathanno);
    dbf::Table::create(r.ctx.session._pathanno + "qor_2015.dbf", {dbf::Field::character("x", 1)}).close();
    EXPECT_TRUE(opendbf_b(r.ctx, "qor"));
    EXPECT_EQ(r.ctx.tables.slot(1)->alias, "ladata");
}
