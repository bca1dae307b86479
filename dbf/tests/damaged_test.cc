#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "dbf/table.h"
#include "dbf/tests/testdir.h"

using namespace dbf;

namespace {

std::string readFile(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string& p, const std::string& s) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << s;
}

std::string goodTable(const TestDir& dir) {
    std::string p = dir.file("good.dbf");
    Table t = Table::create(p, {Field::character("codigo", 5), Field::numeric("n", 4), Field::dateTime("t")});
    for (int i = 0; i < 3; ++i) {
        Record r = t.blankRecord();
        r["codigo"] = "A" + std::to_string(i);
        r["n"] = i;
        t.append(r);
    }
    t.close();
    return readFile(p);
}

}  // namespace

TEST(DamagedTables, EachDamageGivesAClearErrorNamingTheFileAndChangesNothing) {
    TestDir dir;
    const std::string good = goodTable(dir);
    const int headerLen = static_cast<unsigned char>(good[8]) | (static_cast<unsigned char>(good[9]) << 8);
    struct Case {
        const char* name;
        std::function<std::string(std::string)> damage;
        ErrorCode code;
    };
    const Case cases[] = {
        {"empty file", [](std::string) { return std::string(); }, ErrorCode::Damaged},
        {"text file", [](std::string) { return std::string("esto no es una tabla, es un texto cualquiera\n"); }, ErrorCode::Damaged},
        {"truncated in the header", [](std::string s) { return s.substr(0, 40); }, ErrorCode::Damaged},
        {"truncated in the rows", [&](std::string s) { return s.substr(0, headerLen + 10); }, ErrorCode::Damaged},
        {"count beyond the file", [](std::string s) { s.at(4) = 100; return s; }, ErrorCode::Damaged},
        {"unknown version", [](std::string s) { s.at(0) = 0x42; return s; }, ErrorCode::Damaged},
        {"unknown code page", [](std::string s) { s.at(29) = static_cast<char>(0xC9); return s; }, ErrorCode::CodePage},
        {"unknown field type", [](std::string s) { s.at(32 + 11) = 'Q'; return s; }, ErrorCode::Damaged},
        {"record length disagrees", [](std::string s) { s.at(10) = 99; return s; }, ErrorCode::Damaged},
        {"header length past the end", [](std::string s) { s.at(8) = 0; s.at(9) = 0x7F; return s; }, ErrorCode::Damaged},
        {"field list without end mark", [&](std::string s) { s.at(32 + 32 * 3) = 'X'; return s; }, ErrorCode::Damaged},
        {"zero-width field", [](std::string s) { s.at(32 + 16) = 0; return s; }, ErrorCode::Damaged},
    };
    for (const Case& c : cases) {
        std::string p = dir.file("bad.dbf");
        std::string bytes = c.damage(good);
        writeFile(p, bytes);
        try {
            Table t = Table::open(p);
            t.forEach([](const RowView& r) { for (size_t i = 0; i < r.schema().size(); ++i) r.value(static_cast<int>(i)); });
            ADD_FAILURE() << c.name << ": opened";
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), c.code) << c.name << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find("bad.dbf"), std::string::npos) << c.name;
        }
        EXPECT_EQ(readFile(p), bytes) << c.name;
    }
}

TEST(DamagedTables, GarbageInsideColumnsReadsAsEmptyValues) {
    TestDir dir;
    std::string good = goodTable(dir);
    const int headerLen = static_cast<unsigned char>(good[8]) | (static_cast<unsigned char>(good[9]) << 8);
    // Numeric and date-time bytes of row 1 overwritten with junk.
    for (int i = 6; i < 18; ++i) good[headerLen + 1 * 18 + i] = '#';
    std::string p = dir.file("junk.dbf");
    writeFile(p, good);
    Table t = Table::open(p);
    Record r = t.read(1);
    EXPECT_EQ(r.number("n"), 0);
    EXPECT_TRUE(r["t"].dateTime().empty());
}

TEST(DamagedTables, RowsBeyondTheCountFromAnInterruptedAppendAreIgnored) {
    TestDir dir;
    std::string good = goodTable(dir);
    good.pop_back();                       // the end-of-file mark
    good += std::string(18, 'Z');          // half a row that never got counted
    std::string p = dir.file("t.dbf");
    writeFile(p, good);
    Table t = Table::open(p);
    EXPECT_EQ(t.recordCount(), 3u);
    Record r = t.blankRecord();
    r["codigo"] = "NUEVO";
    EXPECT_EQ(t.append(r), 3u);
    EXPECT_EQ(Table::open(p).read(3).text("codigo"), "NUEVO");
}
