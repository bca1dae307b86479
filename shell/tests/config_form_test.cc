/*
 * Drives the configuration form without a window: the tests call its actions as a user would, then
 * read the messages from the scripted dialogs and the saved rows from the `config` table. The
 * catalogues of the fixture form a chain in which a choice narrows the next list, from directorate
 * through network and micro-network to establishment. Each test activates the form first, and a
 * save follows `nuevo` or `modificar`.
 */
#include <gtest/gtest.h>

#include "core/text.h"
#include "shell/config_form.h"
#include "shell/tests/fixture.h"

using namespace shell;

namespace {

// The catalogue rows hang together by their codes: 23, 01 and 05 lead to HOSPITAL SUR, while 34
// has a network but nothing below it.
struct ConfigRoot : ShellRoot {
    ConfigRoot() {
        // Leaves `config` without rows, so a form on a fresh root finds no configuration.
        configTable();
        dbf::Table amb = table("ambito", {dbf::Field::character("ambito", 1), dbf::Field::character("desamb", 30)});
        for (auto [c, d] : {std::pair{"1", "ESTABLECIMIENTO"}, {"2", "MICRORED"}, {"3", "RED"}, {"4", "DISA"}, {"5", "NACIONAL"}})
            add(amb, {{"ambito", c}, {"desamb", d}});
        dbf::Table disa = table("disa", {dbf::Field::character("cod_disa", 2), dbf::Field::character("desc_disa", 40)});
        // 34 goes in ahead of 23, so a list in table order would fail the check for code order in
        // the first test.
        add(disa, {{"cod_disa", "34"}, {"desc_disa", "DIRESA CALLAO"}});
        add(disa, {{"cod_disa", "23"}, {"desc_disa", "VORN - LIMA SUR II"}});
        dbf::Table red = table("red", {dbf::Field::character("cod_disa", 2), dbf::Field::character("cod_red", 2),
                                       dbf::Field::character("desc_red", 40), dbf::Field::character("desc_disa", 40)});
        add(red, {{"cod_disa", "23"}, {"cod_red", "01"}, {"desc_red", "RED SUR"}});
        add(red, {{"cod_disa", "34"}, {"cod_red", "02"}, {"desc_red", "RED CALLAO"}});
        dbf::Table mic = table("microred", {dbf::Field::character("cod_disa", 2), dbf::Field::character("cod_red", 2),
                                            dbf::Field::character("cod_mic", 2), dbf::Field::character("desc_mic", 40)});
        add(mic, {{"cod_disa", "23"}, {"cod_red", "01"}, {"cod_mic", "05"}, {"desc_mic", "MR CHORRILLOS"}});
        dbf::Table k = table("kabmesta", {dbf::Field::character("estcests", 10), dbf::Field::character("esttdscl", 40),
                                          dbf::Field::character("estccat", 5), dbf::Field::character("estcdisa", 2),
                                          dbf::Field::character("estcred", 2), dbf::Field::character("estcmicred", 2)});
        add(k, {{"estcests", "0000006201"}, {"esttdscl", "HOSPITAL SUR"}, {"estccat", "II-2"}, {"estcdisa", "23"},
                {"estcred", "01"}, {"estcmicred", "05"}});
        // Has the same place codes as the hospital, so only its category can keep it out of the
        // list.
        add(k, {{"estcests", "0000006299"}, {"esttdscl", "PUESTO"}, {"estccat", "I-1"}, {"estcdisa", "23"},
                {"estcred", "01"}, {"estcmicred", "05"}});
    }
    // Opens the table afresh and so reads what the form has stored. Rows marked as deleted are
    // left out, which the delete test relies on.
    std::vector<dbf::Record> configRows() { return dbf::Table::open(ctx.tables.pathOf("config")).readAll(); }
};

}  // namespace

TEST(ConfigForm, ANewEstablishmentConfigurationIsCheckedThenSaved) {
    ConfigRoot r;
    ConfigForm f(r.ctx);
    f.activate();
    EXPECT_TRUE(f.enabled.nuevo);
    EXPECT_FALSE(f.enabled.modificar);
    ASSERT_EQ(f.disas.size(), 2u);
    EXPECT_EQ(f.disas[0].code, "23");   // code order
    f.nuevo();
    EXPECT_FALSE(f.guardar());
    EXPECT_TRUE(r.ui.saw("Falta seleccionar el AMBITO. VERIFIQUE"));
    f.chooseLevel("1");
    EXPECT_EQ(f.levelDescription, "ESTABLECIMIENTO");
    EXPECT_TRUE(f.enabled.estab);
    f.chooseDisa("23");
    EXPECT_EQ(f.focus, "red");
    // Of the two networks in the table only the one under 23 may be offered.
    ASSERT_EQ(f.reds.size(), 1u);
    f.chooseRed("01");
    f.chooseMicro("05");
    ASSERT_EQ(f.estabs.size(), 1u);   // category I-1 is not offered
    // Level 1 needs all four codes. The single row found at the end also shows that the refused
    // saves wrote none.
    EXPECT_FALSE(f.guardar());
    EXPECT_TRUE(r.ui.saw("Falta seleccionar la DISA, RED, Microred o EESS. VERIFIQUE"));
    f.chooseEstab("0000006201");
    ASSERT_TRUE(f.guardar());
    auto rows = r.configRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].text("cf_estab"), "0000006201");
    EXPECT_EQ(rows[0].text("cf_estado"), "1");
    // The test never sets this folder, so the form supplies it. The trim removes the blanks that
    // fill the column.
    EXPECT_EQ(core::rtrim(rows[0].text("cf_rutaine")), "C:\\vak_app\\interfa\\egresos\\input");
    // Saving also updates the session, with no new login in between.
    EXPECT_EQ(r.ctx.session.g_s_ambito, "1");
    EXPECT_EQ(r.ctx.session.g_crenipress, "0000006201");
}

TEST(ConfigForm, ChoosingAHigherLevelAsksForTheListsAgainAndClearsCodes) {
    ConfigRoot r;
    ConfigForm f(r.ctx);
    f.activate();
    f.nuevo();
    f.chooseLevel("1");
    f.chooseDisa("23");
    f.chooseRed("01");
    f.chooseMicro("05");
    f.chooseEstab("0000006201");
    f.chooseLevel("3");   // the network must be chosen again
    EXPECT_FALSE(f.guardar());
    // Level 3 needs only directorate and network, and the message names just these two.
    EXPECT_TRUE(r.ui.saw("Falta seleccionar la DISA o RED. VERIFIQUE"));
    f.chooseDisa("23");
    f.chooseRed("01");
    ASSERT_TRUE(f.guardar());
    auto row = r.configRows().at(0);
    EXPECT_EQ(core::rtrim(row.text("cf_red")), "01");
    // The micro-network and establishment picked under level 1 must not be saved with a level 3
    // row.
    EXPECT_EQ(core::rtrim(row.text("cf_micro")), "");
    EXPECT_EQ(core::rtrim(row.text("cf_estab")), "");
}

TEST(ConfigForm, ModifyKeepsTheStoredCascadeAndDeleteLeavesTheRowInvisible) {
    ConfigRoot r;
    {
        // The block ends the first form, so the next one has only the stored row to go by.
        ConfigForm f(r.ctx);
        f.activate();
        f.nuevo();
        f.chooseLevel("5");
        f.year = 2018;
        ASSERT_TRUE(f.guardar());
    }
    ConfigForm f(r.ctx);
    f.activate();
    EXPECT_EQ(f.level, "5");
    EXPECT_TRUE(f.enabled.modificar && f.enabled.eliminar && !f.enabled.nuevo);
    f.modificar();
    f.year = 2019;
    ASSERT_TRUE(f.guardar());
    auto rows = r.configRows();
    // Still one row: a save after `modificar` replaces the stored values and adds no record.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].number("cf_periodo"), 2019);
    EXPECT_EQ(core::rtrim(rows[0].text("cf_disa")), "");

    ConfigForm g(r.ctx);
    g.activate();
    g.eliminar();
    // The session falls back to the period that the login tests also expect when there is no
    // single configuration row.
    EXPECT_EQ(r.ctx.session.g_n_periodo, 9999);
    EXPECT_TRUE(r.configRows().empty());
    // Deleting only marks the record, so `readAll` returns nothing while `recordCount` still gives
    // 1.
    EXPECT_EQ(dbf::Table::open(r.ctx.tables.pathOf("config")).recordCount(), 1u);
    ConfigForm h(r.ctx);
    h.activate();
    EXPECT_TRUE(h.enabled.nuevo && !h.enabled.modificar);
}

TEST(ConfigForm, TwoActiveRowsCannotBeEdited) {
    ConfigRoot r;
    // The rows go straight into the table, because the form does not offer `nuevo` once a row
    // exists.
    dbf::Table t = dbf::Table::open(r.ctx.tables.pathOf("config"));
    ShellRoot::add(t, {{"cf_ambito", "5"}, {"cf_estado", "1"}});
    ShellRoot::add(t, {{"cf_ambito", "4"}, {"cf_estado", "1"}});
    ConfigForm f(r.ctx);
    f.activate();
    // The expression is true as soon as one of the four buttons is on, so the check demands that
    // all are off.
    EXPECT_FALSE(f.enabled.nuevo || f.enabled.modificar || f.enabled.eliminar || f.enabled.guardar);
}
