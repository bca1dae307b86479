/*
 * Checks a table as its users and other programs see it: values of the column kinds, deleting and
 * packing, changes of columns, locking between handles and processes, and memo files. The tests
 * mostly write through one handle and then read through another or straight from the file's bytes,
 * so that a value kept only in memory would not pass. Others fork children that append at the same
 * time or are killed partway, and check what the survivors find. Where an operation must be
 * refused, the table or file is also checked to be as it was before.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include "dbf/table.h"
#include "dbf/tests/crash_points.h"
#include "dbf/tests/testdir.h"

using namespace dbf;

namespace {

// The last four kinds are added for the extended format only, so a caller must ask for the same
// format when it creates the table.
std::vector<Field> allKinds(Format f) {
    std::vector<Field> v = {
        Field::character("nombre", 20), Field::numeric("edad", 3), Field::numeric("peso", 6, 2),
        Field::floating("talla", 8, 3), Field::date("fecing"), Field::logical("activo"),
    };
    if (f == Format::Extended) {
        v.push_back(Field::integer("cuenta"));
        v.push_back(Field::dateTime("fechareg"));
        v.push_back(Field::currency("costo"));
        v.push_back(Field::doubleField("ratio"));
    }
    return v;
}

std::string fileBytes(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Live rows as a reader that goes by the end mark and not by the count (python3-dbfread)
// sees them.
size_t rowsByEndMark(const std::string& b) {
    // The header keeps its own length in bytes 8 and 9 and the record length in bytes 10 and 11,
    // lowest byte first.
    const size_t hl = static_cast<unsigned char>(b[8]) | static_cast<unsigned char>(b[9]) << 8;
    const size_t rl = static_cast<unsigned char>(b[10]) | static_cast<unsigned char>(b[11]) << 8;
    size_t n = 0;
    // The walk looks for the end mark only where a row would start, and counts rows whose mark is
    // a blank. The row count in the header is never used. A record length of 0 would keep it from
    // moving on.
    for (size_t at = hl; at < b.size() && b[at] != '\x1A'; at += rl) n += b[at] == ' ';
    return n;
}

}  // namespace

// GoogleTest makes a new fixture object for each test, so no test finds the tables of another.
class TableTest : public ::testing::Test {
protected:
    TestDir dir;
};

TEST_F(TableTest, EveryColumnKindRoundTripsInBothFormats) {
    for (Format fmt : {Format::DBase3, Format::Extended}) {
        std::string p = dir.file(fmt == Format::DBase3 ? "d3.dbf" : "ext.dbf");
        {
            // The block closes this handle before the table is opened again, so the checks read
            // what reached the file.
            Table t = Table::create(p, allKinds(fmt), fmt);
            Record r = t.blankRecord();
            r["nombre"] = "José Ñuñez";
            r["edad"] = 45;
            r["peso"] = -12.5;
            r["talla"] = 1.725;
            r["fecing"] = Date{2024, 2, 29};
            r["activo"] = true;
            if (fmt == Format::Extended) {
                r["cuenta"] = -7;
                r["fechareg"] = DateTime{{2025, 12, 31}, (23 * 3600 + 59 * 60 + 58) * 1000};
                r["costo"] = 1234.5678;
                r["ratio"] = 0.1;
            }
            t.append(r);
            t.append(t.blankRecord());
        }
        Table t = Table::open(p);
        ASSERT_EQ(t.recordCount(), 2u);
        Record r = t.read(0);
        // The name has 10 characters and its column 20, so a record's text comes back with 10
        // blanks; reading does not trim it.
        EXPECT_EQ(r.text("nombre"), "José Ñuñez          ");
        EXPECT_EQ(r.number("edad"), 45);
        // The value -12.5 is exact in binary, so plain equality will do; 1.725 is not, and is
        // compared with a tolerance.
        EXPECT_EQ(r.number("peso"), -12.5);
        EXPECT_DOUBLE_EQ(r.number("talla"), 1.725);
        EXPECT_EQ(r["fecing"].date(), (Date{2024, 2, 29}));
        EXPECT_TRUE(r["activo"].logical());
        if (fmt == Format::Extended) {
            EXPECT_EQ(r.number("cuenta"), -7);
            EXPECT_EQ(r["fechareg"].dateTime(), (DateTime{{2025, 12, 31}, (23 * 3600 + 59 * 60 + 58) * 1000}));
            EXPECT_DOUBLE_EQ(r.number("costo"), 1234.5678);
            EXPECT_DOUBLE_EQ(r.number("ratio"), 0.1);
        }
        // A blank record reads as an empty date, zero and false, not as an error.
        Record blank = t.read(1);
        EXPECT_TRUE(blank["fecing"].date().empty());
        EXPECT_EQ(blank.number("edad"), 0);
        EXPECT_FALSE(blank["activo"].logical());
        // Text sits on disk in Windows-1252: "é" is one byte 0xE9.
        std::string bytes = fileBytes(p);
        // The literal is split after \xF1 because the letter e that follows is a hexadecimal digit
        // and would be read as part of the escape.
        EXPECT_NE(bytes.find("Jos\xE9 \xD1u\xF1" "ez"), std::string::npos);
        EXPECT_EQ(bytes.back(), '\x1A');
    }
}

TEST_F(TableTest, RefusesValuesThatDoNotFitAndLeavesTheTableAsItWas) {
    std::string p = dir.file("t.dbf");
    Table t = Table::create(p, {Field::character("cod", 5), Field::numeric("n", 4, 1), Field::date("f")});
    t.append(t.blankRecord());
    // One value that must be refused, the column it is meant for and the code the error must
    // carry.
    struct Case { const char* col; Value v; ErrorCode code; };
    const Case cases[] = {
        {"cod", "ABCDEF", ErrorCode::ValueTooWide},
        {"n", 1000.0, ErrorCode::ValueTooWide},      // "1000.0" needs 6
        {"f", Date{2023, 2, 29}, ErrorCode::BadValue},
        {"cod", "漢", ErrorCode::BadValue},           // not in 1252
        {"n", "12", ErrorCode::BadValue},
    };
    for (const Case& c : cases) {
        Record r = t.blankRecord();
        r[c.col] = c.v;
        // Setting the value in the record is outside the try, so the refusal has to come from the
        // append.
        try {
            t.append(r);
            ADD_FAILURE() << "accepted " << c.col;
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), c.code) << c.col << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find(p), std::string::npos);
        }
    }
    // Only the blank row from the start is there: no refused append left a row or raised the
    // count.
    EXPECT_EQ(t.recordCount(), 1u);
    // Trailing blanks beyond the width are not content.
    Record r = t.blankRecord();
    // Eight characters go into a column of five, of which only "AB" counts.
    r["cod"] = "AB      ";
    EXPECT_NO_THROW(t.append(r));
    // Width counts stored bytes: five characters of Windows-1252 fit five places.
    r["cod"] = "€uro€";
    // In UTF-8 the text is nine bytes, three for each euro sign; stored, it is five.
    EXPECT_NO_THROW(t.update(0, r));
}

TEST_F(TableTest, DeletedRowsAreHiddenUntilRecalledAndGoneAfterPack) {
    std::string p = dir.file("t.dbf");
    // Exclusive access is asked for because the pack and zap below replace the table's content.
    Table t = Table::create(p, {Field::numeric("n", 5)}, Format::Extended, CodePage::Windows1252, Access::Exclusive);
    for (int i = 0; i < 10; ++i) {
        Record r = t.blankRecord();
        r["n"] = i;
        t.append(r);
    }
    t.markDeleted(3);
    t.markDeleted(7);
    EXPECT_EQ(t.liveCount(), 8u);
    EXPECT_EQ(t.recordCount(), 10u);
    t.recall(7);
    // Of ten rows two were marked and one recalled, which leaves nine live, while the count of
    // stored rows stays at ten until the pack.
    EXPECT_EQ(t.liveCount(), 9u);
    Record u = t.read(5);
    u["n"] = 55;
    t.update(5, u);
    t.pack();
    ASSERT_EQ(t.recordCount(), 9u);
    std::vector<double> got;
    t.forEach([&](const RowView& r) { got.push_back(r.number(0)); });
    // Only row 3 is gone, so the rows after it move up by one and the updated 55 is now row 4.
    EXPECT_EQ(got, (std::vector<double>{0, 1, 2, 4, 55, 6, 7, 8, 9}));
    t.zap();
    EXPECT_EQ(t.recordCount(), 0u);
    // The table is moved to another handle, which then has to close the file and give up the
    // exclusive lock, or the open that follows would be refused.
    Table again = std::move(t);
    again.close();
    EXPECT_EQ(Table::open(p).recordCount(), 0u);
}

TEST_F(TableTest, AlterAddsDropsAndRedefinesKeepingValues) {
    std::string p = dir.file("t.dbf");
    {
        Table t = Table::create(p, {Field::character("numhc", 8), Field::character("pf_codpsal", 11), Field::numeric("n", 3)});
        Record r = t.blankRecord();
        r["numhc"] = "HC001";
        r["pf_codpsal"] = "10000000001";
        r["n"] = 7;
        t.append(r);
        // The same record goes in twice and the second copy is deleted, to see what a change of
        // columns does with deleted rows.
        t.append(r);
        t.markDeleted(1);
    }
    Table t = Table::open(p, Access::Exclusive);
    // All steps run in one pass: numhc is widened, one column goes and two come in at the end.
    t.alter({AlterStep::redefine(Field::character("numhc", 15)), AlterStep::drop("pf_codpsal"),
             AlterStep::add(Field::character("prioridad", 1)), AlterStep::add(Field::numeric("cf_pdigita", 1))});
    ASSERT_EQ(t.fields().size(), 4u);
    EXPECT_FALSE(t.hasField("PF_CODPSAL"));
    EXPECT_EQ(t.field("numhc").length, 15);
    // Unlike a pack, a change of columns keeps deleted rows and their marks.
    ASSERT_EQ(t.recordCount(), 2u);
    EXPECT_TRUE(t.isDeleted(1));
    Record r = t.read(0);
    EXPECT_EQ(r.text("numhc"), "HC001          ");
    // A column that was added reads as blank text or zero in rows that were there before.
    EXPECT_EQ(r.text("prioridad"), " ");
    EXPECT_EQ(r.number("cf_pdigita"), 0);
    EXPECT_EQ(r.number("n"), 7);

    // A narrowing that would cut a value is refused; the file stays as it was.
    std::string before = fileBytes(t.path());
    // The value "HC001" has five characters and would lose two of them. Comparing the whole file
    // shows that not even the header changed.
    EXPECT_THROW(t.alter({AlterStep::redefine(Field::character("numhc", 3))}), Error);
    EXPECT_EQ(fileBytes(t.path()), before);
    EXPECT_THROW(t.alter({AlterStep::drop("nada")}), Error);
}

TEST_F(TableTest, ExclusiveUseIsRefusedWhileAnyoneHoldsTheTable) {
    std::string p = dir.file("t.dbf");
    Table::create(p, {Field::character("c", 1)}).close();
    {
        // The locks are checked within one process first: a second handle counts as another user.
        Table shared = Table::open(p);
        try {
            Table::open(p, Access::Exclusive);
            FAIL() << "exclusive open while shared";
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), ErrorCode::InUse);
        }
        // Creating over a table that someone holds would replace it under them, so this is refused
        // as well.
        EXPECT_THROW(Table::create(p, {Field::character("c", 1)}), Error);
        EXPECT_NO_THROW(Table::open(p));   // a second shared holder is fine
    }
    Table ex = Table::open(p, Access::Exclusive);
    EXPECT_THROW(Table::open(p), Error);
    // A pack renames a new file over the old one; the lock must follow it.
    ex.pack();
    EXPECT_THROW(Table::open(p), Error);
    // The same check from another process, since two handles in one process do not prove that the
    // lock holds between processes.
    pid_t pid = fork();
    if (pid == 0) {
        // The exit code carries the result to the parent: 0 for the expected refusal, 1 if the
        // table opened and 2 for another error. With _exit the child never returns into the test
        // runner.
        try { Table::open(p); _exit(1); } catch (const Error& e) { _exit(e.code() == ErrorCode::InUse ? 0 : 2); }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ex.close();
    EXPECT_NO_THROW(Table::open(p, Access::Exclusive));
}

TEST_F(TableTest, TwoProcessesAppendingLoseNoRow) {
    std::string p = dir.file("t.dbf");
    // The table is closed before the forks, so each child opens its own handle and inherits none.
    Table::create(p, {Field::numeric("who", 1), Field::numeric("seq", 6)}).close();
    constexpr int kRows = 2000;
    pid_t kids[2];
    for (int w = 0; w < 2; ++w) {
        kids[w] = fork();
        if (kids[w] == 0) {
            Table t = Table::open(p);
            for (int i = 0; i < kRows; ++i) {
                // The row names its writer and its place in that writer's sequence, so a lost,
                // doubled or torn row can be told from one that is merely interleaved.
                Record r = t.blankRecord();
                r["who"] = w;
                r["seq"] = i;
                t.append(r);
            }
            _exit(0);
        }
    }
    for (pid_t k : kids) {
        int st;
        waitpid(k, &st, 0);
        ASSERT_EQ(WEXITSTATUS(st), 0);
    }
    Table t = Table::open(p);
    ASSERT_EQ(t.recordCount(), 2u * kRows);
    std::vector<int> next(2, 0);
    t.forEach([&](const RowView& r) {
        int w = static_cast<int>(r.number(0));
        // Inside the lambda a failed assertion ends only this call. It also guards the index into
        // next, which has two places.
        ASSERT_TRUE(w == 0 || w == 1);
        EXPECT_EQ(r.number(1), next[w]++);   // each writer's rows in its own order, none torn
    });
    EXPECT_EQ(next, (std::vector<int>{kRows, kRows}));
}

TEST_F(TableTest, AWriterKilledAtAnyMomentLeavesAReadableTable) {
    std::string p = dir.file("t.dbf");
    Table::create(p, {Field::character("txt", 30), Field::numeric("seq", 8)}).close();
    // The eight rounds go on with the same file, so each starts from what the last kill left. The
    // wait grows from 2 to 12.5 milliseconds to hit different moments.
    for (int round = 0; round < 8; ++round) {
        pid_t kid = fork();
        if (kid == 0) {
            Table t = Table::open(p);
            // The loop has no end of its own; only the kill stops the child.
            for (int i = 0;; ++i) {
                Record r = t.blankRecord();
                r["txt"] = "fila completa";
                r["seq"] = i;
                t.append(r);
                // Deleting now and then makes some of the kills fall into the change of a mark and
                // not into an append.
                if (i % 5 == 0) t.markDeleted(t.recordCount() - 1);
            }
        }
        usleep(2000 + round * 1500);
        kill(kid, SIGKILL);
        // The wait makes sure that the child is gone, and its locks with it, before the table is
        // opened.
        waitpid(kid, nullptr, 0);
        Table t = Table::open(p);
        size_t n = 0;
        t.scan([&](const RowView& r) {
            // A half-written row would show here as a text that is not complete.
            EXPECT_EQ(r.text(0), "fila completa                 ");
            ++n;
            return true;
        });
        // The walk leaves out deleted rows, so it may see fewer than the table counts, but never
        // more.
        EXPECT_LE(n, t.recordCount());
    }
}

TEST_F(TableTest, AnAppendKilledAtEachWriteLeavesReadersOfCountAndEndMarkAgreeing) {
    std::string p = dir.file("t.dbf");
    {
        Table t = Table::create(p, {Field::character("c", 3)});
        Record r = t.blankRecord();
        r["c"] = "AAA";
        t.append(r);
    }
    // The bytes of a table with one complete row, put back before each round so that all kills
    // start from the same state.
    const std::string start = fileBytes(p);
    auto append = [&](const char* text) {
        Table t = Table::open(p);
        Record r = t.blankRecord();
        r["c"] = text;
        t.append(r);
    };
    int disagreeing = 0, points = 0;
    // Each round kills the append one write later. When k passes the number of writes it makes,
    // the append finishes, died is false and the loop ends with the complete result.
    for (int k = 1;; ++k) {
        std::ofstream(p, std::ios::binary | std::ios::trunc) << start;
        bool died = crash::killedAt(crash::Call::Pwrite, k, [&] { append("BBB"); });
        // The bytes are read before the engine opens the table, so they show exactly what the kill
        // left.
        const std::string bytes = fileBytes(p);
        size_t engine = Table::open(p).liveCount();
        if (!died) {
            EXPECT_EQ(engine, 2u);
            EXPECT_EQ(rowsByEndMark(bytes), 2u);
            break;
        }
        ++points;
        // To the engine, an append that was cut short did not happen, at whichever write it
        // stopped.
        EXPECT_EQ(engine, 1u) << "killed before write " << k;
        if (rowsByEndMark(bytes) != engine) ++disagreeing;
        // The next append takes the place of the unfinished one, and both readers agree.
        append("CCC");
        Table t = Table::open(p);
        // Had the unfinished row kept its place, "CCC" would not be row 1 or the count would be
        // three.
        EXPECT_EQ(t.liveCount(), 2u);
        EXPECT_EQ(t.read(1).text("c"), "CCC");
        EXPECT_EQ(rowsByEndMark(fileBytes(p)), 2u) << "killed before write " << k;
    }
    // Four writes make four kills, and the fifth round is the one that completes.
    EXPECT_EQ(points, 4);
    // Only a kill between the row's delete mark and the count, two small adjacent writes,
    // shows the end-mark reader a row the count does not hold yet.
    EXPECT_EQ(disagreeing, 1);
}

namespace {

// A memo table of six rows, two of them deleted, each memo telling its row apart.
void memoTable(const std::string& p) {
    Table t = Table::create(p, {Field::character("k", 3), Field::memo("nota")});
    for (int i = 0; i < 6; ++i) {
        Record r = t.blankRecord();
        r["k"] = "K" + std::to_string(i);
        // Length, letter and ending all depend on the row: row 2 has 120 times "c" and then " de
        // K2". A reference into the wrong memo file could not give the right text by chance.
        r["nota"] = std::string(40 * (i + 1), static_cast<char>('a' + i)) + " de K" + std::to_string(i);
        t.append(r);
    }
    // Rows 0, 2, 4 and 5 remain live, which is why a pack leaves four rows.
    t.markDeleted(1);
    t.markDeleted(3);
}

// Every live row of a memo table has its own memo; true when it is the replaced table.
bool readsWhole(const std::string& p, const std::function<bool(Table&)>& isNew) {
    // An open comes first, so whatever replacement was cut short has to be settled here, before a
    // row is read.
    Table t = Table::open(p);
    for (const Record& r : t.readAll()) {
        std::string k = r.text("k");
        // The digit after the K says which memo to expect, so the check works for any choice of
        // rows, packed or not.
        int i = k[1] - '0';
        EXPECT_EQ(r.text("nota"), std::string(40 * (i + 1), static_cast<char>('a' + i)) + " de K" + std::to_string(i))
            << k;
    }
    return isNew(t);
}

// Counts temporary files by the ".~" that their names contain.
size_t leftovers(const TestDir& dir) {
    size_t n = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path))
        n += e.path().filename().string().find(".~") != std::string::npos;
    return n;
}

}  // namespace

TEST_F(TableTest, AMemoTableReplacementKilledAtEachRenameIsWhollyOldOrWhollyNew) {
    const std::string p = dir.file("t.dbf"), other = dir.file("u.dbf");
    // One way of replacing a table, with the sign by which its result is told from the old table:
    // four rows, a new column or a single row.
    struct Op {
        const char* name;
        std::function<void(Table&)> run;
        std::function<bool(Table&)> isNew;
    };
    const Op ops[] = {
        {"pack", [](Table& t) { t.pack(); }, [](Table& t) { return t.recordCount() == 4; }},
        {"alter", [](Table& t) { t.alter({AlterStep::add(Field::numeric("extra", 2))}); },
         [](Table& t) { return t.hasField("extra"); }},
        {"rewrite", [](Table& t) { t.rewrite({t.read(5)}); }, [](Table& t) { return t.recordCount() == 1; }},
    };
    int points = 0;
    for (const Op& op : ops) {
        for (int k = 1;; ++k) {
            SCOPED_TRACE(std::string(op.name) + ", killed before rename " + std::to_string(k));
            // The folder is emptied for each kill, so nothing left by the previous one can help or
            // hinder.
            std::filesystem::remove_all(dir.path);
            std::filesystem::create_directories(dir.path);
            memoTable(p);
            Table::create(other, {Field::character("x", 1)}).close();
            bool died = crash::killedAt(crash::Call::Rename, k, [&] {
                Table t = Table::open(p, Access::Exclusive);
                op.run(t);
            });
            // Once the operation makes fewer than k renames it runs to its end, and then the new
            // table must be there with no temporary file beside it.
            if (!died) {
                EXPECT_TRUE(readsWhole(p, op.isNew));
                EXPECT_EQ(leftovers(dir), 0u);
                break;
            }
            ++points;
            // Half the kills: the rewrite of another table in the folder comes first.
            if (k % 2 == 0) {
                // Packing another table clears temporary files in the folder. It must not throw
                // away those that the interrupted replacement still needs.
                Table u = Table::open(other, Access::Exclusive);
                u.pack();
            }
            // Until the note is in place the old pair stands; from then on, the new one.
            EXPECT_EQ(readsWhole(p, op.isNew), k > 1);
            // Now that the replacement is settled, a pack of the other table must find nothing
            // worth keeping and leave the folder clear of temporary files.
            Table u = Table::open(other, Access::Exclusive);
            u.pack();
            EXPECT_EQ(leftovers(dir), 0u);
        }
    }
    EXPECT_EQ(points, 9);   // the note, the memo file, the table: three renames each
}

TEST_F(TableTest, CopyToDBase3TurnsDateTimesIntoTextAndHonoursFilterAndColumns) {
    std::string p = dir.file("egresos.dbf");
    Table t = Table::create(p, {Field::character("numhc", 6), Field::dateTime("fechareg"), Field::integer("n"),
                                Field::character("sobra", 2)});
    for (int i = 0; i < 3; ++i) {
        Record r = t.blankRecord();
        // The rows differ in number only and share one time, so the text expected below is the
        // same whichever row is copied.
        r["numhc"] = "HC" + std::to_string(i);
        r["fechareg"] = DateTime{{2016, 6, 15}, (8 * 3600 + 5 * 60 + 9) * 1000};
        r["n"] = i;
        t.append(r);
    }
    t.markDeleted(0);
    std::string out = dir.file("bk_egresos.dbf");
    // The filter sees the source row, where column 2 is n. Row 0 is deleted and row 2 fails the
    // test, so only row 1 is copied; sobra is not in the list and is left out.
    t.copyTo(out, Format::DBase3, {"numhc", "fechareg", "n"}, [](const RowView& r) { return r.number(2) < 2; });
    Table bk = Table::open(out);
    EXPECT_EQ(bk.format(), Format::DBase3);
    ASSERT_EQ(bk.fields().size(), 3u);
    // The older format gets the time as text and the integer as a numeric column, so the number
    // still reads as 1.
    EXPECT_EQ(bk.field("fechareg").type, FieldType::Character);
    EXPECT_EQ(bk.field("n").type, FieldType::Numeric);
    ASSERT_EQ(bk.recordCount(), 1u);
    Record r = bk.read(0);
    EXPECT_EQ(r.text("fechareg"), "15-06-2016 08:05:09");
    EXPECT_EQ(r.number("n"), 1);
    // The first byte of the file is the version, 0x03 for a dBase III table without memos.
    EXPECT_EQ(static_cast<unsigned char>(fileBytes(out)[0]), 0x03);
}

TEST_F(TableTest, NullableColumnsKeepNullApartFromEmpty) {
    std::string p = dir.file("t.dbf");
    Table t = Table::create(p, {Field::character("a", 3).allowNull(), Field::numeric("b", 3), Field::date("c").allowNull()});
    Record r = t.blankRecord();
    r["a"] = Null{};
    r["c"] = Date{2020, 1, 2};
    t.append(r);
    // The same record is used again with the null moved from one column to the other, so a null
    // flag left standing from the first row would show.
    r["a"] = "x";
    r["c"] = Null{};
    t.append(r);
    Table again = Table::open(p);
    EXPECT_TRUE(again.read(0)["a"].isNull());
    EXPECT_EQ(again.read(0)["c"].date(), (Date{2020, 1, 2}));
    EXPECT_EQ(again.read(1).text("a"), "x  ");
    EXPECT_TRUE(again.read(1)["c"].isNull());
    // A blank number in a column that does not allow null is not null.
    EXPECT_FALSE(again.read(1)["b"].isNull());
}

TEST_F(TableTest, FlushPutsATableAndItsMemosOnDiskAndRefusesAClosedTable) {
    Table t = Table::create(dir.file("f.dbf"), {Field::character("k", 2), Field::memo("nota")});
    Record r = t.blankRecord();
    // The memo lives in a second file, so the flush has two files to bring to disk.
    r["nota"] = std::string("texto");
    t.append(r);
    EXPECT_NO_THROW(t.flush());
    t.close();
    EXPECT_THROW(t.flush(), Error);
}

TEST_F(TableTest, MemoColumnsRoundTripAndSurviveAPack) {
    for (Format fmt : {Format::Extended, Format::DBase3}) {
        std::string p = dir.file(fmt == Format::Extended ? "m.dbf" : "m3.dbf");
        Table t = Table::create(p, {Field::character("k", 2), Field::memo("nota")}, fmt, CodePage::Windows1252,
                                Access::Exclusive);
        // At 3005 stored bytes the text is longer than one 512-byte dBase III block, so the pack
        // has to carry over a memo that spans several.
        std::string longText(3000, 'x');
        longText += "ñ fin";
        // The rows are a short memo, the long one and an empty one. The short one is deleted, so
        // the pack must move the other two up with their memos.
        for (const std::string& s : {std::string("corta"), longText, std::string()}) {
            Record r = t.blankRecord();
            r["nota"] = s;
            t.append(r);
        }
        t.markDeleted(0);
        t.pack();
        ASSERT_EQ(t.recordCount(), 2u);
        EXPECT_EQ(t.read(0).text("nota"), longText);
        EXPECT_EQ(t.read(1).text("nota"), "");
    }
}

TEST_F(TableTest, ARewriteNeverFollowsALinkPlantedUnderItsTemporaryName) {
    std::string p = dir.file("t.dbf");
    {
        Table t = Table::create(p, {Field::character("c", 3), Field::memo("m")});
        Record r = t.blankRecord();
        r["c"] = "ABC";
        r["m"] = "nota";
        t.append(r);
    }
    // Each planted link points at this file, so a write through any of them would change its text.
    const std::string victim = dir.file("victima.txt");
    std::ofstream(victim) << "no se toca";
    // The names this process would try next for the table, its memo file and an index.
    for (const char* base : {"t.dbf", "t.fpt"})
        for (int n = 0; n < 3000; ++n)
            std::filesystem::create_symlink(victim, dir.file(std::string(base) + ".~" + std::to_string(::getpid()) + "_" +
                                                             std::to_string(n)));
    // Both rewrites have to get past the taken names, for the table and for its memo file, and
    // still end with the memo readable.
    Table t = Table::open(p, Access::Exclusive);
    t.pack();
    t.alter({AlterStep::add(Field::numeric("n", 2))});
    EXPECT_EQ(t.read(0).text("m"), "nota");
    EXPECT_EQ(fileBytes(victim), "no se toca");
}

namespace {

// A dBase III memo table of `rows` rows given another writer's version byte, the memo of
// its first row in block `block` of a memo file the test writes.
void foreignMemoTable(const std::string& p, unsigned char version, int rows, int block) {
    {
        Table t = Table::create(p, {Field::character("k", 2), Field::memo("nota")}, Format::DBase3);
        for (int i = 0; i < rows; ++i) {
            Record r = t.blankRecord();
            // The rows get a key but no memo, so the first row's reference is the only one once it
            // is written below.
            r["k"] = std::string(1, static_cast<char>('A' + i));
            t.append(r);
        }
    }
    std::string table = fileBytes(p);
    // The first byte of the file says which program's format it is, and with it how the memo file
    // is to be read.
    table[0] = static_cast<char>(version);
    const size_t hl = static_cast<unsigned char>(table[8]) | static_cast<unsigned char>(table[9]) << 8;
    std::string ref = std::to_string(block);
    // The reference follows the delete mark and the two bytes of k, at byte 3 of the row. It is
    // ten characters, set to the right: block 8 is nine blanks and "8".
    table.replace(hl + 3, 10, std::string(10 - ref.size(), ' ') + ref);
    std::ofstream(p, std::ios::binary | std::ios::trunc) << table;
}

}  // namespace

TEST_F(TableTest, DBase4MemoBlocksAreReadByTheirLengthAndAppendedTheSameWay) {
    std::string p = dir.file("d4.dbf");
    // A dBase IV table: version 0x8B, its memo in block 1 of a file with 256-byte blocks,
    // whose text holds the 0x1A a dBase III memo would end at.
    foreignMemoTable(p, 0x8B, 1, 1);
    const std::string text = "línea\x1A con marca";
    // The first block is the memo file's header. Byte 0 says that block 2 is the next free one,
    // and bytes 20 and 21, lowest first, give the block size as 1 * 256.
    std::string memo(256, '\0');
    memo[0] = 2;
    memo[20] = 0;
    memo[21] = 1;
    // The length is given explicitly because the mark ends in a zero byte, at which a plain
    // literal would stop.
    std::string block = std::string("\xFF\xFF\x08\x00", 4);
    const std::string stored = "l\xEDnea\x1A con marca";
    // The stored length counts the eight bytes of mark and length too: 16 bytes of text make 24.
    const uint32_t len = static_cast<uint32_t>(stored.size() + 8);
    for (int i = 0; i < 4; ++i) block += static_cast<char>((len >> (8 * i)) & 0xFF);
    block += stored;
    // The block is filled up to its 256 bytes, so that the next memo starts at a whole block.
    block.resize(256, '\0');
    std::ofstream(dir.file("d4.dbt"), std::ios::binary | std::ios::trunc) << memo + block;
    {
        Table t = Table::open(p);
        EXPECT_EQ(t.read(0).text("nota"), text);
        Record r = t.blankRecord();
        r["k"] = "B";
        r["nota"] = "otra";
        t.append(r);
        EXPECT_EQ(t.read(1).text("nota"), "otra");
    }
    const std::string after = fileBytes(dir.file("d4.dbt"));
    ASSERT_GE(after.size(), 3u * 256);
    // The new memo goes into block 2, at byte 512, with the same mark and a length of 4 + 8 = 12,
    // which is the 0x0C.
    EXPECT_EQ(after.substr(512, 12), std::string("\xFF\xFF\x08\x00\x0C\0\0\0otra", 12));
    // A block without the dBase IV mark is damage, not text.
    std::string bad = after;
    // Byte 256 is the first of the mark of block 1, the one that row 0 refers to.
    bad[256] = 'x';
    std::ofstream(dir.file("d4.dbt"), std::ios::binary | std::ios::trunc) << bad;
    Table t = Table::open(p);
    EXPECT_THROW(t.read(0), Error);
}

TEST_F(TableTest, AFoxPro2MemoTableKeepsItsMemosThroughAPack) {
    std::string p = dir.file("f2.dbf");
    // FoxPro 2: the dBase III header with version 0xF5, memos in an .fpt file.
    foreignMemoTable(p, 0xF5, 2, 8);
    // The table was created as dBase III, which made a .dbt file; it is removed so that the .fpt
    // below is the only memo file.
    std::filesystem::remove(dir.file("f2.dbt"));
    // Numbers in an .fpt file have their highest byte first: block 9 is the next free one and
    // blocks have 64 bytes. The header takes 512 bytes, which is 8 * 64, so block 8 is the first
    // one after it.
    std::string fpt(512, '\0');
    fpt[3] = 9;
    fpt[7] = 64;
    // The memo begins with its kind, 1 for text, and its length, 4, each in four bytes. The
    // explicit 8 keeps the zero bytes in the string.
    std::string block = std::string("\0\0\0\x01\0\0\0\x04", 8) + "nota";
    block.resize(64, '\0');
    std::ofstream(dir.file("f2.fpt"), std::ios::binary | std::ios::trunc) << fpt + block;
    Table t = Table::open(p, Access::Exclusive);
    EXPECT_EQ(t.read(0).text("nota"), "nota");
    t.markDeleted(1);
    t.pack();
    EXPECT_EQ(t.recordCount(), 1u);
    EXPECT_EQ(t.read(0).text("nota"), "nota");
    t.close();
    // The table is opened anew to show that the pack left a memo file that this version byte still
    // leads to.
    EXPECT_EQ(Table::open(p).read(0).text("nota"), "nota");
}

TEST_F(TableTest, FindsTablesWithoutRegardToLetterCase) {
    std::string p = dir.file("KABMESTA.DBF");
    Table::create(p, {Field::character("estcests", 10)}).close();
    Table t = Table::open(dir.file("kabmesta.dbf"));
    // The path given back is the name as it stands in the folder, not the one that was asked for.
    EXPECT_EQ(t.path(), p);
    EXPECT_THROW(Table::open(dir.file("nada.dbf")), Error);
}

// A file named as long as the system allows is read: the names the engine looks for
// beside it would be longer, so none of them can be there.
TEST_F(TableTest, ATableWhoseNameIsAsLongAsAllowedOpens) {
    std::string p = dir.file("t.dbf");
    {
        Table t = Table::create(p, {Field::character("c", 3)});
        Record r = t.blankRecord();
        r["c"] = "uno";
        t.append(r);
    }
    // A single file name may have 255 bytes. At 247, the name itself is allowed, but with a
    // nine-character ending such as ".~replace" it would come to 256.
    for (size_t length : {247u, 255u}) {
        const std::string longer = dir.file(std::string(length - 4, 'n') + ".dbf");
        std::filesystem::rename(p, longer);
        // Both kinds of access are tried, since neither may fail over a side file whose name is
        // too long to exist.
        for (Access a : {Access::ReadOnly, Access::Shared}) {
            Table t = Table::open(longer, a);
            EXPECT_EQ(t.readAll().at(0).text("c"), "uno") << length;
        }
        // The next round renames the file from the name it has now.
        p = longer;
    }
}

TEST_F(TableTest, AConditionalAppendDecidesUnderTheLockSoTwoWritersCannotBothInsert) {
    std::string p = dir.file("egresos.dbf");
    Table::create(p, {Field::character("numhc", 6), Field::numeric("who", 2)}).close();
    constexpr int kWriters = 6;
    // Six writers try the same 50 numbers, so there are 300 attempts for 50 rows.
    std::vector<pid_t> kids;
    for (int w = 0; w < kWriters; ++w) {
        pid_t pid = fork();
        if (pid == 0) {
            Table t = Table::open(p);
            for (int i = 0; i < 50; ++i) {
                Record r = t.blankRecord();
                r["numhc"] = "HC" + std::to_string(i);
                r["who"] = w;
                // The check runs inside appendIf while the table is locked. If it ran before the
                // call, two writers could both find the number free and both append it.
                t.appendIf(r, [&] {
                    bool taken = false;
                    t.scan([&](const RowView& row) {
                        std::string stored = row.text(0);
                        // The stored text is filled up with blanks and the record's own is not
                        // yet, so the blanks are cut before comparing. For an all-blank text npos
                        // + 1 wraps to 0 and gives an empty string.
                        taken = stored.substr(0, stored.find_last_not_of(' ') + 1) == r.text("numhc");
                        // Returning false ends the walk at the first match.
                        return !taken;
                    });
                    return !taken;
                });
            }
            _exit(0);
        }
        kids.push_back(pid);
    }
    for (pid_t k : kids) waitpid(k, nullptr, 0);
    Table t = Table::open(p);
    EXPECT_EQ(t.recordCount(), 50u);   // each clinical record number once, whoever won
}

// A work table is written in place, byte for byte what create writes, rows and all, with
// nothing else left in the folder.
TEST_F(TableTest, AScratchTableHoldsWhatACreatedOneHoldsAndIsMadeInPlace) {
    std::filesystem::create_directory(dir.path / "made");
    std::filesystem::create_directory(dir.path / "scratch");
    for (Format fmt : {Format::DBase3, Format::Extended}) {
        SCOPED_TRACE(fmt == Format::DBase3 ? "dBase III" : "extended");
        // The two tables have different names and folders but the same columns and rows, so any
        // difference in their bytes comes from the way they were made.
        const std::string made = dir.file("made/t.dbf"), scratch = dir.file("scratch/~T.tmp");
        for (const std::string& p : {made, scratch}) {
            Table t = p == made ? Table::create(p, allKinds(fmt), fmt) : Table::createScratch(p, allKinds(fmt), fmt);
            std::vector<Record> rows;
            for (int i = 0; i < 3; ++i) {
                Record r = t.blankRecord();
                r["nombre"] = "José Ñuñez " + std::to_string(i);
                r["edad"] = 45 + i;
                rows.push_back(r);
            }
            // The rows go in with one call, and they are read back through the handle that wrote
            // them.
            t.appendAll(rows);
            EXPECT_EQ(t.readAll().size(), 3u);
        }
        EXPECT_EQ(fileBytes(scratch), fileBytes(made));
        size_t inFolder = 0;
        // Links are counted as well as files, so a temporary name of either kind left behind would
        // show.
        for (const auto& e : std::filesystem::directory_iterator(dir.path / "scratch"))
            inFolder += e.is_regular_file() || e.is_symlink();
        EXPECT_EQ(inFolder, 1u);
        // Both tables are removed because the next format uses the same names, and createScratch
        // refuses a name that is taken.
        std::filesystem::remove(made);
        std::filesystem::remove(scratch);
    }
}

// It never takes a name that is there (a file, a link to another file) and holds no memo
// column; each refusal leaves what was there as it was.
TEST_F(TableTest, AScratchTableRefusesATakenNameAndMemoColumns) {
    const std::string victim = dir.file("victima.txt");
    std::ofstream(victim) << "no se toca";
    // What is put under the name beforehand, the columns to ask for and the code of the refusal.
    struct Case {
        const char* what;
        std::function<void(const std::string&)> plant;
        std::vector<Field> fields;
        ErrorCode code;
    };
    const std::vector<Case> cases = {
        {"a file under the name", [](const std::string& p) { std::ofstream(p) << "ya estaba"; }, {Field::character("c", 2)},
         ErrorCode::Io},
        {"a link under the name", [&](const std::string& p) { std::filesystem::create_symlink(victim, p); },
         {Field::character("c", 2)}, ErrorCode::Io},
        {"a memo column", [](const std::string&) {}, {Field::character("c", 2), Field::memo("m")}, ErrorCode::BadValue},
        {"no column", [](const std::string&) {}, {}, ErrorCode::BadValue},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a name of its own, so what one of them planted cannot affect the next.
        const std::string p = dir.file("~W" + std::to_string(n++) + ".tmp");
        c.plant(p);
        // The status is taken of the name itself without following a link, so a planted link
        // counts as being there.
        const bool there = std::filesystem::symlink_status(p).type() != std::filesystem::file_type::not_found;
        const std::string before = there ? fileBytes(p) : "";
        try {
            Table::createScratch(p, c.fields);
            ADD_FAILURE() << "made";
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), c.code);
        }
        // A refusal must neither remove what stood under the name nor leave a new file where there
        // was none.
        EXPECT_EQ(std::filesystem::symlink_status(p).type() != std::filesystem::file_type::not_found, there);
        if (there) EXPECT_EQ(fileBytes(p), before);
        EXPECT_EQ(fileBytes(victim), "no se toca");
    }
}
