/*
 * Pins the layouts of the three record tables: number of columns, key, month column, and the kind,
 * width and table field type of chosen columns. The layouts are shared objects reached through
 * functions, so the tests hold pointers and references to them. A change to a layout has to be
 * matched in the figures here.
 */
#include "core/record_layout.h"

#include <gtest/gtest.h>

namespace core {
namespace {

// The key of emergencias also holds horate, so two visits of one patient on the same day at
// different hours have different keys.
TEST(RecordLayoutTest, TheThreeRecordTablesWithTheirKeysAndMonth) {
    struct Case { const RecordLayout* l; size_t columns; std::vector<std::string> key; const char* first; const char* last; };
    const Case cases[] = {
        {&layouts::egresos(), 48, {"renipress", "numhc", "fecing"}, "renipress", "estado"},
        {&layouts::egresosOlder(), 49, {"renipress", "numhc", "fecing"}, "renipress", "estado"},
        {&layouts::emergencias(), 57, {"renipress", "numhc", "fecate", "horate"}, "renipress", "form_ing"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.l->size(), c.columns) << c.l->table();
        EXPECT_EQ(c.l->key(), c.key) << c.l->table();
        EXPECT_EQ(c.l->monthColumn(), "fecegr");
        EXPECT_EQ(c.l->columns().front().name, c.first);
        EXPECT_EQ(c.l->columns().back().name, c.last);
        EXPECT_EQ(c.l->fields().size(), c.columns);
    }
    // The attending professional of the older table stands right after the delivery group.
    const RecordLayout& older = layouts::egresosOlder();
    EXPECT_EQ(older.indexOf("pf_codpsal"), older.indexOf("prof_parto") + 1);
    EXPECT_FALSE(layouts::egresos().has("pf_codpsal"));
}

TEST(RecordLayoutTest, KindsWidthsAndLookUps) {
    const RecordLayout& e = layouts::emergencias();
    struct Case { const char* column; ColumnKind kind; int width; dbf::FieldType type; };
    // Each kind maps to one field type. Date and DateTime both have width 8, so the width alone
    // cannot tell them apart.
    for (const Case& c : {Case{"horate", ColumnKind::Text, 5, dbf::FieldType::Character},
                          Case{"direcc", ColumnKind::Text, 100, dbf::FieldType::Character},
                          Case{"edad", ColumnKind::Number, 3, dbf::FieldType::Numeric},
                          Case{"fecate", ColumnKind::Date, 8, dbf::FieldType::Date},
                          Case{"fechareg", ColumnKind::DateTime, 8, dbf::FieldType::DateTime}}) {
        EXPECT_EQ(e.column(c.column).kind, c.kind) << c.column;
        EXPECT_EQ(e.column(c.column).width, c.width) << c.column;
        EXPECT_EQ(RecordLayout::field(e.column(c.column)).type, c.type) << c.column;
    }
    // Look-ups by name ignore case. An unknown column gives -1 from indexOf but an exception from
    // column, so a caller of indexOf must test the result before using it as a position.
    EXPECT_EQ(e.indexOf("HORATE"), 6);
    EXPECT_EQ(e.indexOf("zzz"), -1);
    EXPECT_THROW(e.column("zzz"), std::out_of_range);
    // find returns the address of the same shared layout, not a copy, and null for a table that
    // has no record layout.
    EXPECT_EQ(layouts::find("EMERGENCIAS"), &e);
    EXPECT_EQ(layouts::find("medicos"), nullptr);
}

}  // namespace
}  // namespace core
