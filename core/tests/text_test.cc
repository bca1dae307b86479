/*
 * Pins the text helpers that the rest of the program compares, cuts and pads with. Lengths and
 * positions count UTF-8 characters, not bytes, so Ñ counts as one although it takes two bytes.
 * Trailing blanks carry no meaning in comparisons, as in fixed-width fields, but leading and inner
 * ones do.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text.h"

using namespace core;

TEST(Text, ExactComparisonIgnoresTrailingBlanksOnly) {
    struct Case { const char* a; const char* b; bool equal; };
    const Case cases[] = {
        {"250401", "250401", true},   {"250401  ", "250401", true}, {"", "   ", true},
        {"", "A", false},             {"AB", "ABC", false},         {"ABC", "AB", false},
        {" AB", "AB", false},         {"A B", "A  B", false},       {"ñ ", "ñ", true},
    };
    for (const Case& c : cases) EXPECT_EQ(exactEquals(c.a, c.b), c.equal) << '"' << c.a << "\" vs \"" << c.b << '"';
    EXPECT_TRUE(isBlank("    "));
    EXPECT_FALSE(isBlank(" x "));
    EXPECT_EQ(trim("  a b  "), "a b");
}

TEST(Text, PaddingCountsCharactersAndUpperCaseKnowsSpanish) {
    EXPECT_EQ(padRight("Peña", 6), "Peña  ");
    // A text longer than the width is cut to it, so the result has exactly that many characters.
    EXPECT_EQ(padRight("Ñandúes", 4), "Ñand");
    EXPECT_EQ(utf8Length("Ñandú"), 5u);
    EXPECT_EQ(upper("maría ñuñez güemes"), "MARÍA ÑUÑEZ GÜEMES");
}

TEST(Text, Utf8SubstrCountsCharacters) {
    EXPECT_EQ(core::utf8Substr("PEÑA DIAZ", 0, 4), "PEÑA");
    EXPECT_EQ(core::utf8Substr("PEÑA DIAZ", 5), "DIAZ");
    EXPECT_EQ(core::utf8Substr("ÑU", 1, 5), "U");
    // A start past the end gives an empty text, where std::string::substr would throw; a count
    // past the end stops at the end.
    EXPECT_EQ(core::utf8Substr("AB", 3, 1), "");
}

TEST(Text, CharactersOfUtf8TextAndBoxText) {
    EXPECT_EQ(utf8Substr("Ñandú", 1, 3), "and");
    EXPECT_EQ(utf8Substr("Ñandú", 3, 9), "dú");
    EXPECT_EQ(utf8Substr("abc", 5, 1), "");
    EXPECT_EQ(utf8Length("a\xFF" "b"), 3u);   // a damaged byte counts as one character
    std::vector<std::string> chars;
    // Each view is copied into a string, and the three characters here take one, two and three
    // bytes.
    forEachChar("aÑ€", [&](std::string_view c) { chars.emplace_back(c); });
    EXPECT_EQ(chars, (std::vector<std::string>{"a", "Ñ", "€"}));
    // Upper case first, then a cut at 12 characters: the twelfth is the D of "DE".
    EXPECT_EQ(boxText("peña lópez de la torre", 12), "PEÑA LÓPEZ D");
}

TEST(Text, NthFieldOfASemicolonList) {
    struct Case { const char* text; int n; const char* field; };
    // Fields count from 1 and keep their blanks; one past the last is empty, and number 0 on a
    // single field gives that field.
    for (const Case& c : {Case{"15;LIMA ;01", 2, "LIMA "}, Case{"15;LIMA;01", 3, "01"}, Case{"15;LIMA", 4, ""},
                          Case{"15", 0, "15"}, Case{";;", 2, ""}})
        EXPECT_EQ(nthField(c.text, c.n), c.field) << c.text << " " << c.n;
}

// Trailing blanks are dropped a word at a time: every length of text and of blanks.
TEST(Text, RtrimDropsTheTrailingBlanksOfEveryLength) {
    for (size_t text = 0; text < 20; ++text)
        for (size_t blanks = 0; blanks < 20; ++blanks) {
            std::string s;
            // Puts a blank at positions 1, 5, 9 and so on, which must survive because text follows
            // them.
            for (size_t i = 0; i < text; ++i) s += i % 4 == 1 ? ' ' : static_cast<char>('a' + i % 26);
            // With lengths such as 2 or 6 the text would end in one of those blanks, and the trim
            // would rightly drop it; a final letter marks where the kept part ends.
            if (text) s.back() = 'z';
            const std::string kept = s;
            s += std::string(blanks, ' ');
            EXPECT_EQ(core::rtrimView(s), kept) << text << " + " << blanks;
        }
}
