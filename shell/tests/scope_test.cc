#include <gtest/gtest.h>

#include <fstream>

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
