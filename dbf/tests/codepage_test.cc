/*
 * Checks that text survives the trip between UTF-8 and the single-byte code pages, first on the
 * encode and decode functions alone, then through a table on disk. The second test shows that the
 * code page stored in the file at creation, not an argument of the reader, governs how its text is
 * read.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "dbf/codepage.h"
#include "dbf/table.h"
#include "dbf/tests/testdir.h"

using namespace dbf;

TEST(CodePages, SpanishTextRoundTripsThroughEachCodePage) {
    const std::string text = "ÁÉÍÓÚ áéíóú Ññ Üü ¿¡ º";
    for (CodePage cp : {CodePage::Windows1252, CodePage::Dos850}) {
        auto bytes = encode(cp, text);
        ASSERT_TRUE(bytes) << codePageName(cp);
        // Seventeen letters or signs and five spaces: 39 bytes of UTF-8 become 22, one per
        // character.
        EXPECT_EQ(bytes->size(), 22u);
        EXPECT_EQ(decode(cp, *bytes), text);
    }
    EXPECT_EQ(*encode(CodePage::Windows1252, "ñ"), "\xF1");
    EXPECT_EQ(*encode(CodePage::Dos850, "ñ"), "\xA4");
    EXPECT_EQ(*encode(CodePage::Dos437, "ñ"), "\xA4");
    EXPECT_FALSE(encode(CodePage::Dos437, "Á"));      // 437 has no capital A acute
    EXPECT_FALSE(encode(CodePage::Windows1252, "\xE6\xBC\xA2"));
    EXPECT_FALSE(encode(CodePage::Windows1252, "\xC3"));   // cut UTF-8
    // Every byte decodes and encodes back, the undefined ones included.
    for (CodePage cp : {CodePage::Windows1252, CodePage::Dos437, CodePage::Dos850})
        for (int b = 1; b < 256; ++b) {
            std::string one(1, static_cast<char>(b));
            EXPECT_EQ(encode(cp, decode(cp, one)), one) << codePageName(cp) << " byte " << b;
        }
}

TEST(CodePages, TheHeaderMarkDecidesHowATableIsRead) {
    TestDir dir;
    std::string p = dir.file("t.dbf");
    {
        // Closing the table first makes the reopened one depend on the file alone.
        Table t = Table::create(p, {Field::character("c", 4)}, Format::DBase3, CodePage::Dos850);
        Record r = t.blankRecord();
        r["c"] = "Niño";
        t.append(r);
    }
    Table t = Table::open(p);
    EXPECT_EQ(t.codePage(), CodePage::Dos850);
    EXPECT_EQ(t.read(0).text("c"), "Niño");
    EXPECT_EQ(codePageFromMark(0), CodePage::Windows1252);
    EXPECT_EQ(codePageFromMark(0x57), CodePage::Windows1252);
    EXPECT_FALSE(codePageFromMark(0x7A));
}
