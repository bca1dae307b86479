/*
 * Exercises a set of numbered slots, each holding one open table with its alias and, for some
 * tables, an index. opendbf puts a known table in its own slot and makes that slot current, open
 * takes the slot and alias from the caller, and openOwn gives a handle outside the slots. Tables
 * are made in a Data folder of a temporary directory before the set opens them.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/tables.h"
#include "dbf/tests/testdir.h"

using namespace core;

namespace {

// Closes the new table at once, so that no handle of the test's own is left when the set opens it.
// The Data folder must exist already.
void makeTable(const TestDir& dir, const std::string& file, std::vector<dbf::Field> fields) {
    dbf::Table::create(dir.file("Data/" + file), std::move(fields)).close();
}

}  // namespace

TEST(TableSet, OpensKnownTablesInTheirSlotsWithTheirIndexes) {
    TestDir dir;
    std::filesystem::create_directories(dir.path / "Data");
    // The file name is in capitals on purpose: the set must find it on a disk that tells case
    // apart, and still report the name as egresos.
    makeTable(dir, "EGRESOS.DBF", {dbf::Field::character("numhc", 15)});
    makeTable(dir, "red.dbf", {dbf::Field::character("cod_disa", 2), dbf::Field::character("cod_red", 2)});
    makeTable(dir, "disa.dbf", {dbf::Field::character("cod_disa", 2)});
    makeTable(dir, "tipodoc.dbf", {dbf::Field::character("cod_doc", 1)});
    TableSet ts(dir.file("Data") + "/");

    EXPECT_TRUE(ts.opendbf("EGRESOS"));
    ASSERT_NE(ts.slot(1), nullptr);
    EXPECT_EQ(ts.slot(1)->alias, "ladata");
    EXPECT_EQ(ts.find("ladata")->name, "egresos");

    EXPECT_TRUE(ts.opendbf("red"));
    EXPECT_EQ(ts.currentSlot(), 4);
    ASSERT_TRUE(ts.slot(4)->index.has_value());
    EXPECT_EQ(ts.slot(4)->index->keyFields(), (std::vector<std::string>{"cod_disa", "cod_red"}));
    // Opening the table also wrote its index file next to it.
    EXPECT_TRUE(std::filesystem::exists(dir.path / "Data" / "red.idx"));

    EXPECT_TRUE(ts.opendbf("tipodoc"));
    EXPECT_FALSE(ts.slot(23)->index.has_value());

    // Refused names must leave no trace: the count of open tables and the current slot, 23 from
    // tipodoc, stay as they were. opendbf reports a refusal as false, while open throws.
    size_t before = ts.openCount();
    for (const char* bad : {"establec", "../Data/red", "egr/../../x", "egresos\\x", "..", ""})
        EXPECT_FALSE(ts.opendbf(bad)) << bad;
    EXPECT_THROW(ts.open(2, "../red", "x"), dbf::Error);
    EXPECT_EQ(ts.openCount(), before);
    EXPECT_EQ(ts.currentSlot(), 23);

    // Opening disa into slot 3 closes what that slot held.
    ts.open(3, "tipodoc", "otra");
    EXPECT_TRUE(ts.opendbf("disa"));
    EXPECT_EQ(ts.slot(3)->name, "disa");
    EXPECT_EQ(ts.find("otra"), nullptr);

    // A table held in a slot cannot be taken for exclusive use.
    EXPECT_THROW(dbf::Table::open(ts.pathOf("red"), dbf::Access::Exclusive), dbf::Error);
    // The exclusive open below works only after this, since the slot holding red made the same
    // call fail just above.
    ts.closeAll();
    EXPECT_NO_THROW(dbf::Table::open(ts.pathOf("red"), dbf::Access::Exclusive));
    EXPECT_EQ(ts.currentPath(), "");
}

TEST(TableSet, ClosesEverySlotOfOneTable) {
    TestDir dir;
    std::filesystem::create_directories(dir.path / "Data");
    makeTable(dir, "egresos.dbf", {dbf::Field::character("numhc", 15)});
    makeTable(dir, "disa.dbf", {dbf::Field::character("cod_disa", 2)});
    TableSet ts(dir.file("Data") + "/");
    ts.opendbf("egresos");
    // The same table a second time, under another slot and alias. With disa three slots are open;
    // closing egresos by name, in any case, frees two and leaves one.
    ts.open(30, "egresos", "otra");
    ts.opendbf("disa");
    ts.closeTable("EGRESOS");
    EXPECT_FALSE(ts.isOpen("egresos"));
    EXPECT_TRUE(ts.isOpen("disa"));
    EXPECT_EQ(ts.openCount(), 1u);
}

TEST(TableSet, OwnHandlesLeaveTheSlotsAlone) {
    TestDir dir;
    std::filesystem::create_directories(dir.path / "Data");
    makeTable(dir, "Kabmesta.DBF", {dbf::Field::character("estcests", 10)});
    TableSet ts(dir.file("Data") + "/");
    EXPECT_TRUE(ts.opendbf("kabmesta"));
    EXPECT_TRUE(ts.exists("KABMESTA"));
    EXPECT_FALSE(ts.exists("medicos"));
    {
        // The block ends the life of the handle, so the checks after it show that closing it does
        // not touch slot 6, which has the same table open.
        dbf::Table own = ts.openOwn("kabmesta");
        EXPECT_EQ(own.access(), dbf::Access::ReadOnly);
    }
    ASSERT_NE(ts.slot(6), nullptr);
    EXPECT_TRUE(ts.slot(6)->table.isOpen());
    EXPECT_EQ(ts.openCount(), 1u);
    EXPECT_THROW(ts.openOwn("medicos"), dbf::Error);
    // A name with a separator, or an empty one, is simply absent for exists but an error for
    // openOwn.
    for (const char* bad : {"../Data/kabmesta", "x/kabmesta", "kabmesta\\x", ""}) {
        EXPECT_FALSE(ts.exists(bad)) << bad;
        EXPECT_THROW(ts.openOwn(bad), dbf::Error) << bad;
    }
}
