// Damaged and foreign tables: every one is read exactly or refused with a message that
// names the file (and the row and column where one is at fault), and nothing is written.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "dbf/table.h"
#include "dbf/tests/testdir.h"

using namespace dbf;

namespace {

// Returns the whole file byte for byte, binary mode keeping NULs and end marks intact; a file that
// cannot be opened gives an empty string.
std::string readFile(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary that closes at the end of the statement, so the bytes are in the file
// before a test opens it as a table.
void writeFile(const std::string& p, const std::string& s) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << s;
}

// Reads two bytes, low one first. The casts keep bytes from 0x80 up positive: 0x90 0x01 gives 144
// + 256 = 400.
int le16(const std::string& s, size_t at) {
    return static_cast<unsigned char>(s.at(at)) | (static_cast<unsigned char>(s.at(at + 1)) << 8);
}

void put16(std::string& s, size_t at, int v) {
    s.at(at) = static_cast<char>(v & 0xFF);
    s.at(at + 1) = static_cast<char>((v >> 8) & 0xFF);
}

// The bytes of a small table of every fixed-width kind, extended layout:
// codigo C5, n N4, d D, l L, i I, t T, y Y, b B (row length 47).
std::string extendedTable(const TestDir& dir) {
    std::string p = dir.file("good.dbf");
    Table t = Table::create(p, {Field::character("codigo", 5), Field::numeric("n", 4), Field::date("d"),
                                Field::logical("l"), Field::integer("i"), Field::dateTime("t"),
                                Field::currency("y"), Field::doubleField("b")});
    for (int i = 0; i < 3; ++i) {
        Record r = t.blankRecord();
        r["codigo"] = "A" + std::to_string(i);
        r["n"] = i;
        r["d"] = Date{2024, 1, i + 1};
        r["l"] = true;
        r["i"] = i;
        r["t"] = DateTime{{2024, 1, 1}, 1000 * i};
        r["y"] = 1.5;
        r["b"] = 2.5;
        t.append(r);
    }
    t.close();
    return readFile(p);
}

// The same in dBase III: codigo C5, n N4, d D, l L, x C8 (row length 27).
std::string dbase3Table(const TestDir& dir) {
    std::string p = dir.file("good3.dbf");
    Table t = Table::create(p, {Field::character("codigo", 5), Field::numeric("n", 4), Field::date("d"),
                                Field::logical("l"), Field::character("x", 8)},
                            Format::DBase3);
    for (int i = 0; i < 3; ++i) {
        Record r = t.blankRecord();
        r["codigo"] = "A" + std::to_string(i);
        r["n"] = i;
        t.append(r);
    }
    // good3.dbf stays in the folder after the close, and a later test opens it there next to its
    // altered twin.
    t.close();
    return readFile(p);
}

// Descriptor k of the field list.
size_t desc(int k) { return 32 + 32 * static_cast<size_t>(k); }

// Column `k` declared `width` wide, the row length following, stored offsets cleared so
// that only the width is wrong.
std::string declareWidth(std::string s, int k, int width) {
    int old = static_cast<unsigned char>(s.at(desc(k) + 16));
    s.at(desc(k) + 16) = static_cast<char>(width);
    // Keeps the row length equal to the delete mark plus the widths: the date column going from 8
    // to 4 turns 47 into 43. Otherwise a check of the row length could refuse the file first and
    // hide the one on the width.
    put16(s, 10, le16(s, 10) - old + width);
    // Eight descriptors, the column count of the extended table; each has its four offset bytes at
    // 12 to 15. Left alone, the offsets of the columns after k would contradict the new width.
    for (int i = 0; i < 8; ++i)
        for (int b = 12; b < 16; ++b) s.at(desc(i) + b) = 0;
    return s;
}

// The first byte of row `r`, column at `offset`, in an extended-layout file.
size_t at(const std::string& s, int r, int offset) {
    // Both lengths come from the header of s, so the result follows any change made there. Offset
    // 0 is the delete mark and the first column starts at 1: row 1, offset 6 lies 47 + 6 = 53
    // bytes past the header, at the n of the second row.
    return static_cast<size_t>(le16(s, 8) + r * le16(s, 10) + offset);
}

// Asks for every column of every live row, so that a fault inside a single value is met too, not
// only one in the header. The values are dropped; what matters is whether an Error comes out.
void readEverything(Table& t) {
    t.forEach([](const RowView& r) {
        for (size_t i = 0; i < r.schema().size(); ++i) r.value(static_cast<int>(i));
    });
}

}  // namespace

// Each kind of damage, with the message part that says what is wrong.
TEST(DamagedTables, EachDamageIsRefusedWithAClearMessageAndChangesNothing) {
    TestDir dir;
    const std::string good = extendedTable(dir);
    const std::string good3 = dbase3Table(dir);
    const int headerLen = le16(good, 8);
    struct Case {
        const char* name;
        std::function<std::string()> damage;
        ErrorCode code;
        const char* says;
    };
    // Wraps an edit so that it works on its own copy of the sound table, leaving good untouched
    // for the next case. f is copied into the result, since the argument is gone when the case
    // runs; good is held by reference and outlives the cases.
    auto from = [&](std::function<void(std::string&)> f) {
        return [&good, f] {
            std::string s = good;
            f(s);
            return s;
        };
    };
    auto from3 = [&](std::function<void(std::string&)> f) {
        return [&good3, f] {
            std::string s = good3;
            f(s);
            return s;
        };
    };
    // Row numbers given to at() count from 0 and those in the messages from 1, so damage in row 1
    // is reported as registro 2. The offsets are those of the 47-byte row: codigo 1, n 6, d 10, l
    // 18, i 19, t 23, y 31, b 39. A date-time keeps its day in the first four bytes, at 23, and
    // its milliseconds in the next four, at 27; 0x7FFFFFFF there is far above the 86400000 of a
    // day.
    const Case cases[] = {
        {"empty file", [] { return std::string(); }, ErrorCode::Damaged, "no es una tabla dBase"},
        {"text file", [] { return std::string("esto no es una tabla, es un texto cualquiera\n"); }, ErrorCode::Damaged,
         "no es una tabla dBase"},
        {"text file starting with 0x03",
         [] { return std::string("\x03") + "sto no es una tabla sino un texto que empieza mal y sigue\n"; },
         ErrorCode::Damaged, "no es una tabla dBase"},
        {"truncated in the header", [&] { return good.substr(0, 40); }, ErrorCode::Damaged, "no es una tabla dBase"},
        {"truncated in the rows", [&] { return good.substr(0, headerLen + 10); }, ErrorCode::Damaged,
         "contiene menos"},
        {"count beyond the file", from([](std::string& s) { s.at(4) = 100; }), ErrorCode::Damaged, "contiene menos"},
        {"unknown version", from([](std::string& s) { s.at(0) = 0x42; }), ErrorCode::Damaged, "no es una tabla dBase"},
        {"unknown code page", from([](std::string& s) { s.at(29) = static_cast<char>(0xC9); }), ErrorCode::CodePage,
         "página de códigos"},
        {"unknown field type", from([](std::string& s) { s.at(desc(0) + 11) = 'Q'; }), ErrorCode::Damaged,
         "tipo no soportado 'Q'"},
        {"record length disagrees", from([](std::string& s) { s.at(10) = 99; }), ErrorCode::Damaged,
         "largo del registro"},
        {"header length past the end", from([](std::string& s) { put16(s, 8, 0x7F00); }), ErrorCode::Damaged,
         "no es una tabla dBase"},
        {"end mark of the field list overwritten", from([](std::string& s) { s.at(desc(8)) = 'X'; }),
         ErrorCode::Damaged, "encabezado dañado"},
        {"zero-width field", from([](std::string& s) { s.at(desc(0) + 16) = 0; }), ErrorCode::Damaged,
         "encabezado dañado"},
        {"field without a name", from([](std::string& s) { s.at(desc(1)) = 0; }), ErrorCode::Damaged,
         "encabezado dañado"},
        {"header length one byte more", from([](std::string& s) { put16(s, 8, le16(s, 8) + 1); }), ErrorCode::Damaged,
         "encabezado dañado"},
        {"header length one byte less", from([](std::string& s) { put16(s, 8, le16(s, 8) - 1); }), ErrorCode::Damaged,
         "encabezado dañado"},
        {"header length one descriptor more", from([](std::string& s) { put16(s, 8, le16(s, 8) + 32); }),
         ErrorCode::Damaged, "encabezado dañado"},
        {"dBase III header length one byte more", from3([](std::string& s) { put16(s, 8, le16(s, 8) + 1); }),
         ErrorCode::Damaged, "encabezado dañado"},
        {"dBase III header one byte longer for a NUL that is not there",
         from3([](std::string& s) { s.insert(static_cast<size_t>(le16(s, 8)), 1, 'X'); put16(s, 8, le16(s, 8) + 1); }),
         ErrorCode::Damaged, "encabezado dañado"},
        {"date declared 4 wide", [&] { return declareWidth(good, 2, 4); }, ErrorCode::Damaged, "tiene un ancho no válido para su tipo"},
        {"logical declared 2 wide", [&] { return declareWidth(good, 3, 2); }, ErrorCode::Damaged, "tiene un ancho no válido para su tipo"},
        {"integer declared 2 wide", [&] { return declareWidth(good, 4, 2); }, ErrorCode::Damaged, "tiene un ancho no válido para su tipo"},
        {"date-time declared 4 wide", [&] { return declareWidth(good, 5, 4); }, ErrorCode::Damaged, "tiene un ancho no válido para su tipo"},
        {"currency declared 4 wide", [&] { return declareWidth(good, 6, 4); }, ErrorCode::Damaged, "tiene un ancho no válido para su tipo"},
        {"last column double declared 4 wide", [&] { return declareWidth(good, 7, 4); }, ErrorCode::Damaged,
         "tiene un ancho no válido para su tipo"},
        {"extended kind in a dBase III file", from3([](std::string& s) { s.at(desc(4) + 11) = 'B'; }),
         ErrorCode::Damaged, "un tipo que una tabla dBase III no tiene"},
        {"two columns of one name", from([](std::string& s) { s.replace(desc(1), 6, std::string("CODIGO", 6)); }),
         ErrorCode::Damaged, "campo repetido CODIGO"},
        {"stored column offset contradicts the widths", from([](std::string& s) { s.at(desc(3) + 12) = 40; }),
         ErrorCode::Damaged, "no está donde dice"},
        {"delete mark neither blank nor *", from([&](std::string& s) { s.at(at(s, 1, 0)) = 'X'; }), ErrorCode::Damaged,
         "registro 2 tiene una marca de borrado no válida"},
        {"end mark inside the counted rows", from([&](std::string& s) { s.at(at(s, 2, 0)) = '\x1A'; }),
         ErrorCode::Damaged, "registro 3 tiene una marca de borrado no válida"},
        {"letters in a number", from([&](std::string& s) { s.replace(at(s, 1, 6), 4, "12a4"); }), ErrorCode::Damaged,
         "registro 2 tiene en el campo N \"12a4\", que no es un número"},
        {"stars in a number", from([&](std::string& s) { s.replace(at(s, 0, 6), 4, "****"); }), ErrorCode::Damaged,
         "que no es un número"},
        {"letters in a date", from([&](std::string& s) { s.replace(at(s, 2, 10), 8, "2024XX01"); }), ErrorCode::Damaged,
         "registro 3 tiene en el campo D \"2024XX01\", que no es una fecha"},
        {"a day that does not exist", from([&](std::string& s) { s.replace(at(s, 0, 10), 8, "20230229"); }),
         ErrorCode::Damaged, "que no es una fecha"},
        {"a logical that is none", from([&](std::string& s) { s.at(at(s, 0, 18)) = 'Q'; }), ErrorCode::Damaged,
         "que no es un valor lógico"},
        {"a date-time before the calendar", from([&](std::string& s) { s.replace(at(s, 1, 23), 4, "\xFB\xFF\xFF\xFF"); }),
         ErrorCode::Damaged, "que no es una fecha y hora"},
        {"a time of day past midnight", from([&](std::string& s) { s.replace(at(s, 1, 27), 4, "\xFF\xFF\xFF\x7F"); }),
         ErrorCode::Damaged, "que no es una fecha y hora"},
    };
    int refused = 0;
    for (const Case& c : cases) {
        std::string p = dir.file("bad.dbf");
        std::string bytes = c.damage();
        // Each case overwrites the same file, which is why every message is searched for bad.dbf
        // below.
        writeFile(p, bytes);
        try {
            // Opening and reading share one try block, as some damage lies in the header and some
            // only in a row.
            Table t = Table::open(p);
            readEverything(t);
            ADD_FAILURE() << c.name << ": read without an error";
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), c.code) << c.name << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find("bad.dbf"), std::string::npos) << c.name << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << c.name << ": " << e.what();
            ++refused;
        }
        // Whatever a writer does with the table, it never rewrites it misread.
        try {
            // The handle of the first attempt is gone by now, so the exclusive opening is not
            // refused on its account.
            Table t = Table::open(p, Access::Exclusive);
            t.rewrite(t.readAll());
            t.pack();
        } catch (const Error&) {
        }
        // The writer may have thrown or not; what counts is that the file is byte for byte what
        // was written above.
        EXPECT_EQ(readFile(p), bytes) << c.name;
    }
    EXPECT_EQ(refused, static_cast<int>(std::size(cases)));
}

TEST(DamagedTables, ForeignButSoundTablesStillRead) {
    TestDir dir;
    std::string good = extendedTable(dir);
    // Blank and zero dates are empty, numbers padded with NULs or signed read as numbers,
    // and an extended table whose writer left the column offsets at zero reads as well.
    good.replace(at(good, 0, 10), 8, "00000000");
    // Each replacement is as long as what it replaces, so positions found by at() stay right for
    // the next ones.
    good.replace(at(good, 1, 10), 8, std::string(8, ' '));
    // The length 4 is given because the text begins with NULs: built from the literal alone, the
    // string would be empty.
    good.replace(at(good, 1, 6), 4, std::string("\0\0-7", 4));
    good.replace(at(good, 2, 6), 4, "+1.5");
    good.replace(at(good, 2, 6 - 5), 5, std::string(5, ' '));
    // With the offsets at zero a reader has to add up the widths: t begins at 1 + 5 + 4 + 8 + 1 +
    // 4 = 23.
    for (int k = 0; k < 8; ++k)
        for (int b = 12; b < 16; ++b) good.at(desc(k) + b) = 0;
    std::string p = dir.file("foreign.dbf");
    writeFile(p, good);
    Table t = Table::open(p);
    std::vector<Record> rows = t.readAll();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_TRUE(rows[0]["d"].date().empty());
    EXPECT_TRUE(rows[1]["d"].date().empty());
    EXPECT_EQ(rows[1].number("n"), -7);
    EXPECT_EQ(rows[2].number("n"), 1.5);
    // This row kept its date, the third of January, and its 2000 milliseconds; both come out right
    // only when the columns before them are measured correctly.
    EXPECT_EQ(rows[2]["d"].date(), (Date{2024, 1, 3}));
    EXPECT_EQ(rows[2]["t"].dateTime().millis, 2000);
}

TEST(DamagedTables, ADBase3HeaderWithANulAfterItsEndMarkReadsAsTheSameTable) {
    TestDir dir;
    std::string good = dbase3Table(dir);
    const int hl = le16(good, 8);
    std::string padded = good;
    // Inserted at the old header length, the NUL falls between the end mark and the first row and
    // moves the rows one byte on; the length raised on the next line points past it.
    padded.insert(static_cast<size_t>(hl), 1, '\0');
    put16(padded, 8, hl + 1);
    writeFile(dir.file("nul.dbf"), padded);
    Table a = Table::open(dir.file("good3.dbf")), b = Table::open(dir.file("nul.dbf"));
    std::vector<Record> want = a.readAll(), got = b.readAll();
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].text("codigo"), want[i].text("codigo"));
    // Comparing the two tables alone would pass if both were misread alike, so one value is
    // checked against the known text, padded to the width of 5.
    EXPECT_EQ(got[2].text("codigo"), "A2   ");
}

TEST(DamagedTables, RowsBeyondADamagedCountAreNeverRewrittenAway) {
    TestDir dir;
    const std::string good = extendedTable(dir);
    std::string lost = good;
    lost.at(4) = 1;   // a count that lost two whole rows
    std::string p = dir.file("t.dbf");
    writeFile(p, lost);
    {
        Table t = Table::open(p, Access::Exclusive);   // opening still reads the counted rows
        EXPECT_EQ(t.recordCount(), 1u);
        EXPECT_EQ(t.readAll().size(), 1u);
        // All five run on the same handle one after another, so a refusal must also leave the
        // table usable for the next. The rebuild puts no rows: had it gone ahead, the table would
        // be left empty.
        std::vector<std::pair<const char*, std::function<void()>>> writes = {
            {"pack", [&] { t.pack(); }},
            {"rewrite", [&] { t.rewrite(t.readAll()); }},
            {"alter", [&] { t.alter({AlterStep::add(Field::character("extra", 2))}); }},
            {"rebuild", [&] { t.rebuild(t.fields(), [](RowSink&) {}); }},
            {"append", [&] { t.append(t.blankRecord()); }},
        };
        for (auto& [name, write] : writes) {
            try {
                write();
                ADD_FAILURE() << name << " went ahead";
            } catch (const Error& e) {
                EXPECT_EQ(e.code(), ErrorCode::Damaged) << name;
                EXPECT_NE(std::string(e.what()).find("tiene 2 registros completos después de los 1"), std::string::npos)
                    << name << ": " << e.what();
            }
        }
    }
    // Read after the handle is gone, so anything its closing might write would show here as well.
    EXPECT_EQ(readFile(p), lost);
}

TEST(DamagedTables, RowsBeyondTheCountFromAnInterruptedAppendAreIgnored) {
    TestDir dir;
    std::string good = extendedTable(dir);
    // 47 here, so the tails are 47, 47, 48 and 23 bytes: at most one whole row, unlike the two
    // whole rows of the test above, which make an append be refused.
    const int rl = le16(good, 10);
    for (const std::string& tail : {std::string(rl, 'Z'),                       // garbage, no end mark
                                    " " + std::string(rl - 1, 'W'),             // one whole uncounted row
                                    " " + std::string(rl - 1, 'W') + "\x1A",    // ... with its end mark
                                    std::string(rl / 2, ' ')}) {                // half a row
        std::string bytes = good;
        // Without the mark the tail starts right after the third row, where an append puts a new
        // row.
        bytes.pop_back();   // the end-of-file mark
        bytes += tail;
        std::string p = dir.file("t.dbf");
        writeFile(p, bytes);
        Table t = Table::open(p, Access::Exclusive);
        EXPECT_EQ(t.recordCount(), 3u);
        Record r = t.blankRecord();
        r["codigo"] = "NUEVO";
        // Rows count from 0, so 3 is the place straight after the three counted rows: the new row
        // takes the place of the tail.
        EXPECT_EQ(t.append(r), 3u);
        EXPECT_EQ(t.read(3).text("codigo"), "NUEVO");
        t.pack();
        EXPECT_EQ(t.recordCount(), 4u);
    }
}

// What lies after the counted rows, for readers of outside files that must match
// their count: the end mark alone is nothing, anything else is told to the byte.
TEST(DamagedTables, TheBytesAfterTheCountedRowsAreTold) {
    TestDir dir;
    const std::string good = extendedTable(dir);
    const int rl = le16(good, 10);
    std::string noMark = good;
    noMark.pop_back();
    // With rows of 47 bytes the expected figures are 94 for two uncounted rows and 141 for three.
    // In the case of a row after the end mark, the old mark now lies in the middle and counts,
    // while the last one does not: 1 + 47 = 48. Half a row is 47 / 2 = 23.
    const struct {
        const char* what;
        std::string bytes;
        uint64_t after;
    } cases[] = {
        {"rows and their end mark", good, 0},
        {"rows without an end mark", noMark, 0},
        {"a count two rows short", [&] { std::string s = good; s.at(4) = 1; return s; }(), 2u * rl},
        {"a count of none", [&] { std::string s = good; s.at(4) = 0; return s; }(), 3u * rl},
        {"one uncounted row after the end mark", good + " " + std::string(rl - 1, 'W') + "\x1A", 1u + rl},
        {"half a row", noMark + std::string(rl / 2, ' '), static_cast<uint64_t>(rl / 2)},
    };
    for (const auto& c : cases) {
        std::string p = dir.file("t.dbf");
        writeFile(p, c.bytes);
        Table t = Table::open(p, Access::ReadOnly);
        EXPECT_EQ(t.bytesAfterRows(), c.after) << c.what;
    }
}

TEST(DamagedTables, AppendsKeepTheOldEndMarkUntilTheRowIsComplete) {
    TestDir dir;
    std::string p = dir.file("t.dbf");
    Table t = Table::create(p, {Field::character("c", 3)});
    t.append(t.blankRecord());
    // The table is still open, so this sees the row only if append has handed its bytes to the
    // file before returning.
    const std::string before = readFile(p);
    const size_t end = before.size() - 1;
    ASSERT_EQ(before[end], '\x1A');
    Record r = t.blankRecord();
    r["c"] = "XYZ";
    t.append(r);
    const std::string after = readFile(p);
    // The new row sits where the end mark was, the end mark after it, the count raised.
    EXPECT_EQ(after.substr(end), " XYZ\x1A");
    EXPECT_EQ(after[4], 2);
}
