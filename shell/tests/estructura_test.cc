/*
 * Checks that `estructura` copies the import template to the `tramaEgr` folder as a table and a
 * workbook, returns the path of the table, and answers an unknown name differently from a missing
 * template.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "shell/estructura.h"
#include "shell/tests/fixture.h"

using namespace shell;

TEST(Estructura, CopiesTheImportTemplateAsTableAndWorkbook) {
    ShellRoot r;
    dbf::Table t = r.table("egresos_imp", {dbf::Field::character("renipress", 10), dbf::Field::date("fecing")});
    ShellRoot::add(t, {{"renipress", "0000006201"}, {"fecing", dbf::Date{2016, 1, 2}}});
    // Closed first, so the template is not held open while it is copied.
    t.close();
    std::string out = estructura(r.ctx, "egresos");
    EXPECT_EQ(out, r.ctx.folders.tramaEgr + "egresos.dbf");
    EXPECT_EQ(dbf::Table::open(out).read(0).text("renipress"), "0000006201");
    EXPECT_GT(std::filesystem::file_size(r.ctx.folders.tramaEgr + "egresos.xls"), 512u);
    EXPECT_TRUE(r.ui.saw("Archivo generado: " + out));
    EXPECT_EQ(estructura(r.ctx, "otra"), "");
    // A missing template reaches the caller as an engine error.
    EXPECT_THROW(estructura(r.ctx, "emergencia"), dbf::Error);
}
