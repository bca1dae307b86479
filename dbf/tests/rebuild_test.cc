/*
 * Checks the rewriting of a whole table through a producer that hands rows to a sink, and the
 * removal of the temporary files that interrupted rewrites leave behind. A rebuild reads the old
 * rows through the same handle while the new ones are written, and the table changes its columns
 * only if the producer returns normally. The tests of temporary files fork children, because the
 * process number in a file's name decides whether the file may go: that of a running process must
 * stay.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "dbf/files.h"
#include "dbf/table.h"
#include "dbf/tests/testdir.h"

using namespace dbf;

namespace {

std::vector<Field> people() {
    return {Field::character("nombre", 10), Field::numeric("edad", 3), Field::dateTime("fechareg"),
            Field::character("extra", 4)};
}

const char* const kNames[] = {"N0", "N1", "N2"};

// The handle is opened exclusively because a rebuild refuses a shared one. Row 1 is marked
// deleted, which leaves N0 and N2 live among three stored rows.
Table filled(const std::string& path) {
    Table t = Table::create(path, people(), Format::Extended, CodePage::Windows1252, Access::Exclusive);
    for (int i = 0; i < 3; ++i) {
        Record r = t.blankRecord();
        r["nombre"] = kNames[i];
        r["edad"] = 10 + i;
        // The time is in milliseconds since midnight and one second later in each row, so a row's
        // time tells which row it came from.
        r["fechareg"] = DateTime{{2016, 6, 15}, (8 * 3600 + i) * 1000};
        r["extra"] = "x";
        t.append(r);
    }
    t.markDeleted(1);
    return t;
}

}  // namespace

TEST(Rebuild, WritesANewColumnListFromRawRowsAndRecords) {
    TestDir dir;
    Table t = filled(dir.file("t.dbf"));
    // Against the old list, fechareg moves to the front, nombre grows from 10 to 12 and extra is
    // left out.
    std::vector<Field> next = {Field::dateTime("fechareg"), Field::character("nombre", 12), Field::numeric("edad", 3)};
    t.rebuild(next, [&](RowSink& sink) {
        const Schema& ns = *sink.schema();
        // Raw rows read from the old file through the same handle, moved column by column.
        t.forEach([&](const RowView& r) {
            // The raw bytes of a row begin with its delete mark, so the first column starts at
            // byte 1.
            EXPECT_EQ(std::string_view(r.data(), t.recordLength()), t.readRaw(r.recno()));
            EXPECT_EQ(std::string_view(r.data(), t.recordLength()).substr(1, 2), kNames[r.recno()]);
            std::string row = sink.blankRow();
            for (size_t i = 0; i < ns.size(); ++i) {
                const Field& to = ns.fields()[i];
                // The old column is looked up by the new one's name, since the two lists differ in
                // order; a name missing from the old table would have no counterpart here.
                const Field& from = r.schema().fields()[r.schema().index(to.name)];
                std::string_view bytes = r.raw(r.schema().index(to.name));
                // Only as many bytes as the old column had are replaced, so the row keeps its
                // length. For nombre, 10 bytes go over the first 10 of 12 and the last two stay
                // blank from blankRow.
                row.replace(to.offset, from.length, bytes);
            }
            // Encoding comes after the copy, so 99 overwrites the age just moved.
            sink.encode(row.data(), ns.index("edad"), Value(99));
            sink.putRaw(row);
        });
        Record extra(sink.schema());
        extra["nombre"] = "ÑANDÚ";
        sink.put(extra);
        // The walk over the old table skips its deleted row, so it gives two rows and the record
        // put by hand is the third.
        EXPECT_EQ(sink.rows(), 3u);
        std::string two = sink.blankRow() + sink.blankRow();
        // The buffer holds two rows of equal length, so its half is where the second row starts
        // and only that one gets the 7.
        sink.encode(two.data() + two.size() / 2, ns.index("edad"), Value(7));
        sink.putRows(two);
        EXPECT_EQ(sink.rows(), 5u);
        // These refusals are caught inside the producer, so the rebuild goes on, and the five rows
        // found afterwards show that none of the refused bytes were written.
        EXPECT_THROW(sink.putRaw("short"), Error);
        EXPECT_THROW(sink.putRows(two + "x"), Error);
        std::string row = sink.blankRow();
        // Column 1 of the new list is nombre, 12 wide, and the text has 17 characters.
        EXPECT_THROW(sink.encode(row.data(), 1, Value("mucho más de doce")), Error);
    });
    ASSERT_EQ(t.fields().size(), 3u);
    EXPECT_EQ(t.fields()[0].name, "FECHAREG");
    EXPECT_EQ(t.fields()[1].length, 12);
    std::vector<Record> rows = t.readAll();
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[4].number("edad"), 7);
    EXPECT_EQ(rows[0].text("nombre"), "N0          ");
    EXPECT_EQ(rows[0].number("edad"), 99);
    EXPECT_EQ(rows[1].text("nombre"), "N2          ");
    EXPECT_EQ(rows[1]["fechareg"].dateTime().millis, (8 * 3600 + 2) * 1000);
    EXPECT_EQ(rows[2].text("nombre"), "ÑANDÚ       ");
    // The handle keeps the table exclusively: nobody else gets it meanwhile.
    EXPECT_THROW(Table::open(dir.file("t.dbf"), Access::Shared), Error);
}

TEST(Rebuild, AFailingProducerLeavesTheOldTableAndNoStrayFile) {
    TestDir dir;
    {
        Table t = filled(dir.file("t.dbf"));
        // The producer fails after one row has been put. Its own exception type must come out of
        // the rebuild, not an Error in its place.
        EXPECT_THROW(t.rebuild({Field::character("nombre", 10)},
                               [](RowSink& sink) {
                                   sink.putRaw(sink.blankRow());
                                   throw std::runtime_error("disco lleno");
                               }),
                     std::runtime_error);
        EXPECT_EQ(t.fields().size(), 4u);
        EXPECT_EQ(t.liveCount(), 2u);
        EXPECT_EQ(t.readRaw(1)[0], '*');   // deleted rows read too
        EXPECT_THROW(t.readRaw(3), Error);
        // A memo column is refused in a rebuild's column list, even though the producer writes
        // nothing.
        EXPECT_THROW(t.rebuild({Field::memo("notas")}, [](RowSink&) {}), Error);
    }
    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path)) { (void)e; ++files; }
    EXPECT_EQ(files, 1);
    Table shared = Table::open(dir.file("t.dbf"));
    EXPECT_THROW(shared.rebuild(people(), [](RowSink&) {}), Error);
}

TEST(StaleTemps, OnlyThoseOfProcessesThatNoLongerRunGo) {
    TestDir dir;
    // The child ends at once and is waited for, which gives a process number that was real but no
    // longer runs.
    pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    auto temp = [](const char* base, pid_t pid, const char* n) {
        std::string s = base;
        s += std::to_string(pid);
        s += n;
        return s;
    };
    // Each name is kept for its own reason: it is the table itself, its process still runs, its
    // ending has no process number, or it belongs to another table.
    const std::vector<std::string> kept = {"t.dbf", temp("t.dbf.~", ::getpid(), "_1"), "t.dbf.~x_1",
                                           temp("u.dbf.~", gone, "_0")};
    for (const std::string& name : kept) std::ofstream(dir.file(name)) << "x";
    // The second name differs in letter case only and must count as the same table's, which makes
    // two removals.
    for (const std::string& name : {temp("t.dbf.~", gone, "_0"), temp("T.DBF.~", gone, "_7")})
        std::ofstream(dir.file(name)) << "x";
    EXPECT_EQ(removeStaleTemps(dir.file("t.dbf")), 2);
    for (const std::string& name : kept) EXPECT_TRUE(std::filesystem::exists(dir.file(name))) << name;
    EXPECT_EQ(removeStaleTemps(dir.file("nada/t.dbf")), 0);
}

TEST(StaleTemps, ThePackOfAnyTableRemovesWhatKilledRewritesLeftInItsFolder) {
    TestDir dir;
    Table::create(dir.file("a.dbf"), people()).close();
    filled(dir.file("b.dbf")).close();
    auto names = [&] {
        std::vector<std::string> out;
        for (auto& e : std::filesystem::directory_iterator(dir.path)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    };
    const std::vector<std::string> tables = names();
    // A writer that still runs keeps its unfinished file; one that was killed does not.
    int ready[2], done[2];
    // One pipe tells the parent that the child's file exists; the other tells the child when it
    // may remove the file and end.
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    pid_t alive = ::fork();
    if (alive == 0) {
        TempFile t = createSiblingTemp(dir.file("a.dbf"));
        char c = 'x';
        (void)!::write(ready[1], &c, 1);
        (void)!::read(done[0], &c, 1);
        ::unlink(t.path.c_str());
        ::_exit(0);
    }
    char c;
    // This read blocks until the child has created its file, so the count below cannot run too
    // early.
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    pid_t killed = ::fork();
    if (killed == 0) {
        // The child ends through _exit without removing its three files, just as a killed writer
        // would leave them.
        createSiblingTemp(dir.file("a.dbf"));
        createSiblingTemp(dir.file("a.dbf.~replace"));
        createSiblingTemp(dir.file("b.idx"));
        ::_exit(0);
    }
    ::waitpid(killed, nullptr, 0);
    // One file belongs to the running child and three to the ended one.
    EXPECT_EQ(names().size(), tables.size() + 4);
    {
        // Only b.dbf is packed, yet the files left beside a.dbf must go too.
        Table b = Table::open(dir.file("b.dbf"), Access::Exclusive);
        b.pack();
    }
    EXPECT_EQ(names().size(), tables.size() + 1);   // the running writer's file stays
    (void)!::write(done[1], "x", 1);
    ::waitpid(alive, nullptr, 0);
    EXPECT_EQ(names(), tables);
}
