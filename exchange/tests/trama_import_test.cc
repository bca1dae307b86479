/*
 * Presses Procesar in a new import window for each mix of level, period and missing tables, and
 * compares the whole list of texts shown. A wrong period is reported without stopping the checks,
 * a missing table stops them, and the level comes last, so each expected list fixes the order as
 * well as the wording.
 */
#include "exchange/trama_import.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "exchange/tests/installation.h"

using exchange_test::Installation;

TEST(Procesar, ChecksThePeriodTheFourTablesAndTheLevelInThatOrder) {
    const std::string month = "Seleccione el MES de proceso. VERIFIQUE", year = "Ingrese el AÑO de proceso. VERIFIQUE";
    const std::string level = exchange::kImportLevelMessage;
    struct Case {
        const char* name;
        std::string ambito;
        bool yearZero, chooseMonth;
        // Only the first missing table in the order of importTables is reported: with
        // egresos_imp.dbf and medicos_imp.dbf both gone, just the former is named.
        std::vector<std::string> missing;
        std::vector<std::string> shown;   // messages and status texts, in order
    };
    const Case cases[] = {
        {"all there at an establishment", "1", false, true, {}, {}},
        {"no month, then the first missing file", "1", false, false, {"egresos_imp.dbf", "medicos_imp.dbf"},
         {month, "No existe el archivo egresos_imp.dbf"}},
        {"the master too", "1", false, true, {"kabmesta.dbf"}, {"No existe el archivo kabmesta.dbf"}},
        {"no year and no month go on to the files and the level", "2", true, false, {},
         {year, month, level}},
        {"above the establishment, after the files", "3", false, true, {}, {level}},
        {"a missing file before the level", "4", false, true, {"emergencias_imp.dbf"},
         {"No existe el archivo emergencias_imp.dbf"}},
        {"unconfigured", "", false, true, {}, {level}},
    };
    for (const Case& c : cases) {
        Installation in;
        // An empty level adds no configuration at all, which stands for an installation not yet
        // set up.
        if (!c.ambito.empty()) in.configure(c.ambito, "23", "01", "01", "0000006213", 2016);
        exchange::Frame f(*in.ctx, exchange::importParams());
        ASSERT_TRUE(f.open()) << c.name;
        // Removed after the window has opened, so it is the button and not the opening that finds
        // them missing.
        for (const std::string& t : c.missing) std::filesystem::remove(in.data(t));
        if (c.yearZero) f.year = 0;
        if (c.chooseMonth) f.chooseMonth(3);
        // Drops anything shown while opening, so that only the texts of the press are compared.
        in.ui.shown.clear();
        exchange::Procesar(f);
        EXPECT_EQ(in.ui.texts(), c.shown) << c.name;
        EXPECT_TRUE(f.enabled.action && f.enabled.month) << c.name;
        // Nothing keeps: a second press shows the same.
        in.ui.shown.clear();
        exchange::Procesar(f);
        EXPECT_EQ(in.ui.texts(), c.shown) << c.name;
    }
}
