// The schema and CSV readers that feed the builder.
#include <gtest/gtest.h>

#include <stdexcept>

#include "tools/demo/csv.h"
#include "tools/demo/schema.h"

namespace demo {
namespace {

// Each case pairs raw text with the rows expected from it, the header being an ordinary first row.
// Together they fix that a byte order mark and blank lines are dropped, that CRLF ends a line like
// LF, and that the last line needs no line end.
TEST(Csv, ReadsQuotedFieldsLineEndsAndEmptyCells) {
    struct Case { const char* text; std::vector<CsvRow> rows; };
    // In the third case the literal is split after \xBF, because a hex escape would otherwise take
    // the following "a" as one more digit.
    const Case cases[] = {
        {"a,b\n1,2\n", {{"a", "b"}, {"1", "2"}}},
        {"a,b\r\n1,\r\n", {{"a", "b"}, {"1", ""}}},
        {"\xEF\xBB\xBF" "a\n\nx\n", {{"a"}, {"x"}}},
        {"t\n\"uno, dos\"\n", {{"t"}, {"uno, dos"}}},
        {"t\n\"di \"\"hola\"\"\"\n", {{"t"}, {"di \"hola\""}}},
        {"t,u\n\"dos\nlíneas\",ÑANDÚ", {{"t", "u"}, {"dos\nlíneas", "ÑANDÚ"}}},
        {"t\n\"\"\n", {{"t"}, {""}}},
    };
    for (const Case& c : cases) EXPECT_EQ(parseCsv(c.text), c.rows) << c.text;
}

// The three texts are a quote never closed, a quote inside an unquoted cell, and text after a
// closing quote.
TEST(Csv, RefusesBrokenQuoting) {
    for (const char* text : {"a\n\"sin cerrar\n", "a\nab\"c\n", "a\n\"x\"y\n"})
        EXPECT_THROW(parseCsv(text), std::runtime_error) << text;
}

TEST(Schema, ReadsTablesColumnsAndIndexKeys) {
    auto s = parseSchema(
        "# comentario\n"
        "table red extended\n"
        "  cod_disa C 2\n"
        "  cod_red C 2   # código\n"
        "  monto N 8 2\n"
        "  fecha D\n"
        "  hora T\n"
        "index cod_disa+cod_red\n"
        "table vieja dbase3\n"
        "  activo L\n");
    // The counts are asserted first because the lines below index into these vectors.
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].name, "red");
    ASSERT_EQ(s[0].fields.size(), 5u);
    EXPECT_EQ(s[0].fields[2].type, dbf::FieldType::Numeric);
    EXPECT_EQ(s[0].fields[2].length, 8);
    EXPECT_EQ(s[0].fields[2].decimals, 2);
    EXPECT_EQ(s[0].fields[4].type, dbf::FieldType::DateTime);
    // The key is split at each plus sign and keeps the order of its columns.
    EXPECT_EQ(s[0].indexKey, (std::vector<std::string>{"cod_disa", "cod_red"}));
    EXPECT_EQ(s[1].format, dbf::Format::DBase3);
    EXPECT_TRUE(s[1].indexKey.empty());
}

// Each text breaks one rule. A repeated column is refused even when its type differs.
TEST(Schema, RefusesFaultsWithTheirLine) {
    const char* bad[] = {
        "  cod C 2\n",                                   // column before any table
        "table t extended\n  cod Z 2\n",                 // unknown type
        "table t extended\n  cod C\n",                   // text without width
        "table t extended\n  cod C 300\n",               // wider than dBase allows
        "table t extended\n  nombre_largo C 2\n",        // name over 10 characters
        "table t extended\n  cod C 2\n  cod N 3\n",      // repeated column
        "table t extended\n  cod C 2\nindex otro\n",     // index on a missing column
        "table t extended\n  cod C 2\ntable t dbase3\n  x C 1\n",   // table defined twice
        "table t dbase3\n  hora T\n",                    // date-time in dBase III
        "table t extended\n",                            // table without columns
    };
    for (const char* text : bad) EXPECT_THROW(parseSchema(text), std::runtime_error) << text;
}

// Fixed positions reveal a column added, dropped or moved: fechareg is followed by one more column
// in egresos and by three in emergencias.
TEST(Schema, DemoSchemaHasTheRecordTablesInInsertOrder) {
    const TableDef* egresos = findTable(demoSchema(), "egresos");
    const TableDef* emergencias = findTable(demoSchema(), "emergencias");
    ASSERT_TRUE(egresos && emergencias);
    EXPECT_EQ(egresos->fields.size(), 48u);
    EXPECT_EQ(emergencias->fields.size(), 57u);
    EXPECT_EQ(egresos->fields.front().name, "renipress");
    EXPECT_EQ(egresos->fields[46].name, "fechareg");
    EXPECT_EQ(emergencias->fields[53].name, "fechareg");
    EXPECT_EQ(emergencias->fields.back().name, "form_ing");
}

}  // namespace
}  // namespace demo
