// The parallel scan gives exactly what a scan on one thread gives: the same rows in the
// same order, the same values, the same first error.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "dbf/scan.h"
#include "dbf/tests/testdir.h"

using namespace dbf;

namespace {

// A table of `rows` rows written as bytes (fast even for a million): code C2, day D,
// amount N3; every seventh row deleted, every 100th with a blank day.
std::string bigTable(const TestDir& dir, size_t rows) {
    std::string p = dir.file("big.dbf");
    // The engine creates an empty table, which supplies a valid header for the rows written behind
    // its back below.
    Table::create(p, {Field::character("code", 2), Field::date("day"), Field::numeric("amount", 3)}).close();
    Table t = Table::open(p);
    const size_t rl = static_cast<size_t>(t.recordLength());
    std::string bytes;
    bytes.reserve(rows * rl + 1);
    char row[32];
    for (size_t i = 0; i < rows; ++i) {
        // One row is 14 bytes: mark, two of code, eight of day and three of amount. Row 10 becomes
        // "*1020101111 10": deleted since 10 % 7 is 3, code 10, the day 2010-11-11 and amount 10.
        // Days stop at 28, so that every month has them.
        std::snprintf(row, sizeof row, "%c%02zu%04zu%02zu%02zu%3zu", i % 7 == 3 ? '*' : ' ', i % 37, 2000 + i % 25,
                      1 + i % 12, 1 + i % 28, i % 1000);
        // The day starts after the mark and the two bytes of code, at byte 3; eight blanks there
        // are an empty date.
        if (i % 100 == 0) std::memset(row + 3, ' ', 8);
        // Only the record length is copied, which leaves out the zero byte that snprintf adds.
        bytes.append(row, rl);
    }
    bytes += '\x1A';
    t.close();
    int fd = ::open(p.c_str(), O_RDWR);
    // An empty table is its header plus one end mark, so the rows start where that mark stands and
    // overwrite it.
    const off_t header = static_cast<off_t>(std::filesystem::file_size(p) - 1);
    EXPECT_EQ(::pwrite(fd, bytes.data(), bytes.size(), header), static_cast<ssize_t>(bytes.size()));
    // The row count sits at byte 4 of the header, lowest byte first. Without this write the table
    // would still say that it has no rows.
    unsigned char count[4] = {static_cast<unsigned char>(rows), static_cast<unsigned char>(rows >> 8),
                              static_cast<unsigned char>(rows >> 16), static_cast<unsigned char>(rows >> 24)};
    EXPECT_EQ(::pwrite(fd, count, 4, 4), 4);
    ::close(fd);
    return p;
}

// What one thread gathers. Each thread fills its own, so nothing here needs a lock, and scanWith
// joins them afterwards.
struct Seen {
    std::vector<size_t> recnos;
    std::vector<int> days;
    double amounts = 0;
    std::map<uint64_t, size_t> codes;
};

Seen scanWith(Table& t, unsigned threads) {
    // With 0 the scan picks the number of threads itself.
    Scan scan(t, {threads});
    const DateColumn day = scan.date("day");
    const CodeColumn code = scan.code("code");
    const NumberColumn amount = scan.number("amount");
    std::vector<Seen> parts = scan.each<Seen>([&](Seen& s, const Row& r) {
        s.recnos.push_back(r.recno());
        s.days.push_back(day.ymd(r));
        s.amounts += amount.value(r);
        ++s.codes[code.key(r)];
    });
    EXPECT_EQ(parts.size(), scan.threads());
    Seen all;
    // The parts are joined in the order they come, without sorting. That gives row order only
    // because each part covers rows before those of the next, which the comparison with one thread
    // checks.
    for (Seen& p : parts) {
        all.recnos.insert(all.recnos.end(), p.recnos.begin(), p.recnos.end());
        all.days.insert(all.days.end(), p.days.begin(), p.days.end());
        // The amounts are whole numbers below 1000, and their sum over a million rows stays far
        // below the limit where a double loses whole numbers. The order of adding therefore cannot
        // change the result, and exact equality is a fair check.
        all.amounts += p.amounts;
        for (auto& [k, n] : p.codes) all.codes[k] += n;
    }
    return all;
}

}  // namespace

TEST(Scan, OnManyThreadsGivesTheRowsAndValuesOfOneThreadAndOfARead) {
    // The sizes 0, 1 and 4 have fewer rows than the eight threads asked for, and 1000003 does not
    // divide evenly by eight.
    for (size_t rows : {size_t{0}, size_t{1}, size_t{4}, size_t{1000003}}) {
        SCOPED_TRACE(rows);
        TestDir dir;
        Table t = Table::open(bigTable(dir, rows));
        Seen one = scanWith(t, 1), many = scanWith(t, 8), chosen = scanWith(t, 0);
        EXPECT_EQ(many.recnos, one.recnos);
        EXPECT_EQ(many.days, one.days);
        EXPECT_EQ(many.amounts, one.amounts);
        EXPECT_EQ(many.codes, one.codes);
        EXPECT_EQ(chosen.recnos, one.recnos);
        // The same as the rows a read gives, on a sample.
        std::vector<size_t> live;
        t.forEach([&](const RowView& r) { live.push_back(r.recno()); });
        EXPECT_EQ(one.recnos, live);
        // Reading each row singly would be slow for a million, so one live row in 9973 is
        // compared.
        for (size_t i = 0; i < live.size(); i += 9973) {
            Date d = t.read(live[i])["day"].date();
            EXPECT_EQ(one.days[i], DateColumn::ymd(d));
        }
    }
}

TEST(Scan, SmallTablesTakeOneThreadAndTheLimitHoldsForLargeOnes) {
    TestDir dir;
    Table small = Table::open(bigTable(dir, 1000));
    EXPECT_EQ(Scan(small).threads(), 1u);
    TestDir other;
    Table large = Table::open(bigTable(other, 1000003));
    // On a machine with one processor a single thread is enough, and hardware_concurrency may also
    // return 0 when it cannot tell.
    EXPECT_GE(Scan(large).threads(), std::min(2u, std::thread::hardware_concurrency()));
    // The limit is not tied to one Scan object, so it is put back to 0 at the end; otherwise it
    // would carry over into later tests of the same process.
    setScanThreadLimit(2);
    EXPECT_LE(Scan(large).threads(), 2u);
    setScanThreadLimit(0);
}

TEST(Scan, ReadsTheRowsCountedAtItsStartWhileAnotherWriterAppends) {
    TestDir dir;
    const std::string p = bigTable(dir, 200000);
    Table t = Table::open(p);
    // The scan is made before the first append, and the 200000 rows of this moment are the ones it
    // may visit, however many come before or during the pass.
    Scan scan(t, {4});
    Table writer = Table::open(p);
    for (int i = 0; i < 50; ++i) writer.append(writer.blankRecord());
    // The callback runs on several threads at once, hence the atomic counters.
    std::atomic<size_t> seen{0}, appended{0};
    std::mutex m;
    scan.each<int>([&](int&, const Row& r) {
        EXPECT_LT(r.recno(), 200000u);
        // The increment hands each call a different number, so exactly one thread sees each
        // multiple of 20000. With 171429 live rows that makes nine appends during the pass.
        if (seen++ % 20000 == 0) {
            // The threads share one writer handle, so only one at a time may append through it.
            std::lock_guard<std::mutex> l(m);
            writer.append(writer.blankRecord());
            ++appended;
        }
    });
    EXPECT_GT(appended.load(), 0u);
    // A new scan also sees the appended rows, so it counts only those below 200000. It runs on one
    // thread, which makes its first part the whole result.
    EXPECT_EQ(seen.load(), Scan(t, {1}).each<size_t>([](size_t& n, const Row& r) { n += r.recno() < 200000; }).front());
    EXPECT_EQ(scan.rows(), 200000u);
    EXPECT_EQ(t.recordCount(), 200050u + appended.load());
}

TEST(Scan, TypedColumnsReadWhatAReadReadsAndRefuseWhatItRefuses) {
    TestDir dir;
    std::string p = dir.file("t.dbf");
    {
        // The table is closed at the end of this block, so the scan reads what was stored and not
        // what a handle still holds.
        Table t = Table::create(p, {Field::character("ups", 6), Field::character("nomb", 20), Field::date("fecegr"),
                                    Field::dateTime("fechareg"), Field::numeric("edad", 5, 1), Field::integer("n"),
                                    Field::logical("vivo"), Field::memo("nota"), Field::date("sin").allowNull()});
        Record r = t.blankRecord();
        r["ups"] = "250401";
        r["nomb"] = "ÑANDÚ";
        r["fecegr"] = Date{2024, 2, 29};
        r["fechareg"] = DateTime{{2025, 12, 31}, 86399999};
        r["edad"] = -12.5;
        r["n"] = 7;
        r["vivo"] = true;
        r["nota"] = "una nota larga";
        r["sin"] = Null{};
        t.append(r);
        t.append(t.blankRecord());
    }
    Table t = Table::open(p);
    Scan scan(t);
    const TextColumn nomb = scan.text("nomb");
    const CodeColumn ups = scan.code("ups");
    const DateColumn fecegr = scan.date("fecegr"), sin = scan.date("sin");
    // A time column may also be bound to a plain date; asTime checks that its date part comes out
    // the same.
    const DateTimeColumn fechareg = scan.dateTime("fechareg"), asTime = scan.dateTime("fecegr");
    const NumberColumn edad = scan.number("edad"), n = scan.number("n");
    const LogicalColumn vivo = scan.logical("vivo");
    const Column nota = scan.column("nota");
    // A wanted code is prepared once and compared with many rows. Trailing blanks do not count,
    // seven characters cannot stand in a column of six, and "Ω" has no byte in Windows-1252, so
    // the last two can match no row.
    const TextColumn::Code wanted = ups.code("250401"), padded = ups.code("250401  "), longer = ups.code("2504011"),
                           other = ups.code("Ω");
    struct Got {
        std::vector<std::string> texts;
        std::vector<int> ymd;
        std::vector<bool> is;
    };
    Got g = scan.each<Got>([&](Got& g, const Row& r) {
        // Here text and view come without the trailing blanks that a record's text keeps, so the
        // blank second row gives nothing but the two bars.
        g.texts.push_back(nomb.text(r) + "|" + std::string(ups.view(r)) + "|" + nota.value(r).text());
        g.ymd.push_back(fecegr.ymd(r));
        g.ymd.push_back(sin.ymd(r));
        g.is.push_back(ups.is(r, wanted) && ups.is(r, padded) && !ups.is(r, longer) && !ups.is(r, other));
        EXPECT_EQ(fechareg.value(r), t.read(r.recno())["fechareg"].dateTime());
        EXPECT_EQ(asTime.value(r).date, t.read(r.recno())["fecegr"].date());
        EXPECT_EQ(edad.value(r), t.read(r.recno()).number("edad"));
        EXPECT_EQ(n.value(r), t.read(r.recno()).number("n"));
        EXPECT_EQ(vivo.value(r), t.read(r.recno())["vivo"].logical());
        // Row 0 was stored with a null here; row 1 comes from a blank record, so it is let through
        // either way.
        EXPECT_TRUE(sin.isNull(r) || r.recno() == 1);
    }).front();
    EXPECT_EQ(g.texts, (std::vector<std::string>{"ÑANDÚ|250401|una nota larga", "||"}));
    // Two numbers per row: 2024-02-29 becomes 20240229, and both a null and a blank date become 0.
    EXPECT_EQ(g.ymd, (std::vector<int>{20240229, 0, 0, 0}));
    EXPECT_EQ(g.is, (std::vector<bool>{true, false}));
    EXPECT_TRUE(longer.matchesNothing() && other.matchesNothing());
    EXPECT_EQ(DateTimeColumn::stamp(DateTime{}), 0);

    // Columns are bound by name and kind.
    EXPECT_THROW(scan.date("nada"), Error);
    EXPECT_THROW(scan.date("ups"), Error);
    EXPECT_THROW(scan.code("nomb"), Error);   // too wide to be a code
    EXPECT_THROW(scan.number("fecegr"), Error);
}

// A text's view ends at its last byte that is not a blank, wherever that byte lies in
// the column: every length of text in columns of every width up to two words and more,
// blanks inside kept, a byte past ASCII last.
TEST(Scan, ATextsViewEndsAtItsLastByteThatIsNotABlankAtEveryLengthAndWidth) {
    TestDir dir;
    for (int width = 1; width <= 20; ++width) {
        SCOPED_TRACE(width);
        const std::string p = dir.file("w" + std::to_string(width) + ".dbf");
        std::vector<std::string> stored;
        {
            Table t = Table::create(p, {Field::character("c", width)});
            // Row number and text length are the same: a column of width 3 gets four rows, of
            // lengths 0 to 3.
            for (int length = 0; length <= width; ++length) {
                std::string text;
                // Blanks fall at places 1, 4, 7 and so on, so six characters would be "a cd f".
                // They must survive, as only blanks at the end are cut.
                for (int i = 0; i < length; ++i) text += i % 3 == 1 ? ' ' : static_cast<char>('a' + i);
                std::string utf8 = text;
                // The last byte is replaced from length 2 on, so no text ends in one of the inner
                // blanks. The record takes UTF-8, where the letter is two bytes, while the column
                // stores one.
                if (length > 1) {
                    text.back() = '\xF1';   // "ñ" as the code page stores it
                    utf8.back() = '\xC3';
                    utf8 += '\xB1';
                }
                stored.push_back(text);
                Record r = t.blankRecord();
                r["c"] = utf8;
                t.append(r);
            }
        }
        Table t = Table::open(p);
        Scan scan(t, {1});
        const TextColumn c = scan.text("c");
        std::vector<std::string> got = scan.each<std::vector<std::string>>([&](std::vector<std::string>& out, const Row& r) {
            // A view shows the bytes as stored, so the result is compared with the Windows-1252
            // text and not with the UTF-8 one.
            out.emplace_back(c.view(r));
        }).front();
        ASSERT_EQ(got.size(), stored.size());
        for (size_t i = 0; i < stored.size(); ++i) {
            std::string want = stored[i];
            while (!want.empty() && want.back() == ' ') want.pop_back();
            EXPECT_EQ(got[i], want) << "length " << i;
        }
    }
}

TEST(Scan, AValueThatIsNotWhatItsColumnSaysFailsAsAReadDoesAndTheFirstInRowOrderIsThrown) {
    TestDir dir;
    const std::string p = bigTable(dir, 600000);
    const size_t rl = 1 + 2 + 8 + 3;
    // The file is header, rows and one end mark, so taking away the rows and that byte leaves the
    // header's length.
    const size_t header = std::filesystem::file_size(p) - 600000 * rl - 1;
    int fd = ::open(p.c_str(), O_RDWR);
    // The bad days are planted out of order, all in live rows, since the scan skips deleted ones
    // and would never read them. Byte 3 of a row is where its day starts.
    for (size_t row : {size_t{500001}, size_t{70001}, size_t{300001}})
        ASSERT_EQ(::pwrite(fd, "2024XX01", 8, static_cast<off_t>(header + row * rl + 3)), 8);
    ::close(fd);
    Table t = Table::open(p);
    // The message of a plain read of the earliest bad row is what the scans must repeat.
    std::string read;
    try {
        t.read(70001)["day"];
    } catch (const Error& e) {
        read = e.what();
    }
    ASSERT_FALSE(read.empty());
    // With several threads a later bad row may well be met first; the error of row 70001 must
    // still be the one thrown, whatever the number of threads.
    for (unsigned threads : {1u, 3u, 8u}) {
        SCOPED_TRACE(threads);
        Scan scan(t, {threads});
        const DateColumn day = scan.date("day");
        try {
            scan.each<int>([&](int& n, const Row& r) { n += day.year(r); });
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), ErrorCode::Damaged);
            EXPECT_EQ(std::string(e.what()), read);   // "... el registro 70002 tiene en el campo DAY ..."
        }
    }
}

TEST(Scan, BatchesAreWorkedOnSeveralThreadsAndPutInRowOrder) {
    TestDir dir;
    Table t = Table::open(bigTable(dir, 1000003));
    // What the work computes travels with its batch to the step that puts it, so the two steps
    // share no other state.
    struct Sums : RowBatch {
        uint64_t sum = 0;
    };
    std::vector<size_t> one;
    t.forEach([&](const RowView& r) { one.push_back(r.recno()); });
    for (unsigned threads : {1u, 6u}) {
        SCOPED_TRACE(threads);
        Scan scan(t, {threads});
        std::vector<size_t> put;
        std::set<std::thread::id> workers;
        std::mutex m;
        // The first function works on batches on several threads; the second receives them in row
        // order.
        scan.batches<Sums>(
            [&](Sums& b) {
                {
                    // Only the set of thread numbers is shared between workers and needs the lock.
                    std::lock_guard<std::mutex> l(m);
                    workers.insert(std::this_thread::get_id());
                }
                // The sum is reset at the start, so the result holds even if a batch object serves
                // more than once.
                b.sum = 0;
                for (size_t i = 0; i < b.size(); ++i) {
                    // The rows lie one after another, rowLength bytes apart, and each begins with
                    // its delete mark; a blank there shows that no deleted row was batched.
                    EXPECT_EQ(b.rows[i * b.rowLength], ' ');
                    b.sum += b.row(i).recno();
                }
            },
            [&](Sums& b) {
                // Adding the row numbers again here shows that the sum still belongs to the rows
                // it arrived with.
                uint64_t sum = 0;
                for (uint32_t r : b.recnos) {
                    // The list is filled without a lock, which relies on batches being put one at
                    // a time.
                    put.push_back(r);
                    sum += r;
                }
                EXPECT_EQ(sum, b.sum);
            });
        EXPECT_EQ(put, one);
        // The use of several threads is only demanded where the machine has more than one
        // processor.
        if (threads > 1 && std::thread::hardware_concurrency() > 1) {
            EXPECT_GT(workers.size(), 1u);
        }
        // A failure in the work of one batch stops the pass with it.
        int calls = 0;
        // Batches that start past row 500000 fail in the work step, and that error must come out
        // of the call.
        EXPECT_THROW(scan.batches<Sums>([&](Sums& b) { if (b.recnos.front() > 500000) throw Error(ErrorCode::Io, "", "x"); },
                                        [&](Sums&) { ++calls; }),
                     Error);
        EXPECT_LT(calls, 1000003 / 8);
    }
}

TEST(Scan, PutRowsWritesTheRowsKeptAsStoredInRowOrder) {
    TestDir dir;
    Table t = Table::open(bigTable(dir, 200003));
    const size_t rl = static_cast<size_t>(t.recordLength());
    // The test looks at the two digits of the code after the delete mark. Codes run from 00 to 36,
    // so 00 to 09, 15, 25 and 35 are kept.
    auto keep = [](const char* row) { return row[1] == '0' || row[2] == '5'; };
    std::string want;
    t.forEach([&](const RowView& r) {
        if (keep(r.data())) want.append(r.data(), rl);
    });
    for (unsigned threads : {1u, 6u}) {
        SCOPED_TRACE(threads);
        std::vector<Field> fields = t.fields();
        // Fields taken from an open table carry their place in its rows; the places are cleared so
        // that the new table works out its own.
        for (Field& f : fields) f.offset = 0;
        const std::string p = dir.file("kept" + std::to_string(threads) + ".dbf");
        Table out = Table::create(p, fields, t.format(), t.codePage(), Access::Exclusive);
        // The rows are passed on as stored, which works because the new table has the same
        // columns, format and code page.
        out.rebuild(fields, [&](RowSink& sink) { Scan(t, {threads}).putRows(sink, keep); });
        std::string got;
        for (size_t i = 0; i < out.recordCount(); ++i) got += out.readRaw(i);
        // A plain comparison keeps a failure from printing two strings of hundreds of kilobytes.
        EXPECT_TRUE(got == want);
        EXPECT_EQ(out.recordCount() * rl, want.size());
    }
}

TEST(Scan, DeletedRowsAndMemoColumnsOfATableWithFewRows) {
    TestDir dir;
    std::string p = dir.file("m.dbf");
    Table t = Table::create(p, {Field::character("k", 4), Field::memo("nota")});
    for (int i = 0; i < 300; ++i) {
        Record r = t.blankRecord();
        r["k"] = std::to_string(i);
        // Each memo is as long as its row's number, so a memo read for the wrong row shows in its
        // size. Row 0 has an empty one.
        r["nota"] = std::string(static_cast<size_t>(i), 'x');
        t.append(r);
        if (i % 3 == 0) t.markDeleted(static_cast<size_t>(i));
    }
    for (unsigned threads : {1u, 7u}) {
        Scan scan(t, {threads});
        const Column nota = scan.column("nota");
        const TextColumn k = scan.text("k");
        std::vector<std::string> got = scan.collect<std::string>([&](const Row& r) -> std::optional<std::string> {
            // Returning nothing leaves the row out of the result. Odd rows go here, and the
            // deleted multiples of 3 never arrive, so the list starts "2:2", "4:4", "8:8".
            if (r.recno() % 2) return std::nullopt;
            return k.text(r) + ":" + std::to_string(nota.value(r).text().size());
        });
        std::vector<std::string> want;
        for (int i = 0; i < 300; ++i)
            if (i % 3 && i % 2 == 0) want.push_back(std::to_string(i) + ":" + std::to_string(i));
        EXPECT_EQ(got, want);
    }
}

TEST(KeyCounts, CountsLikeAMapThroughGrowthAndMerge) {
    KeyCounts a, b;
    std::map<uint64_t, size_t> want;
    for (uint64_t i = 0; i < 5000; ++i) {
        // As 1237 is prime, the keys run through all 1237 values before they repeat. Key 0 comes
        // up at i = 0, 1237, 2474, 3711 and 4948, so it ends with a count of 5 * 3 = 15.
        uint64_t k = (i * 7919) % 1237;   // key 0 among them
        a.add(k);
        b.add(k, 2);
        want[k] += 3;
    }
    // Both sides hold the same keys, so the merge must add to counts already there and not create
    // second entries.
    a.add(b);
    EXPECT_EQ(a.size(), want.size());
    std::map<uint64_t, size_t> got;
    a.forEach([&](uint64_t k, size_t n) { got[k] = n; });
    EXPECT_EQ(got, want);
    EXPECT_EQ(a.count(0), want[0]);
    EXPECT_EQ(a.count(99999), 0u);
    EXPECT_EQ(KeyCounts().count(1), 0u);
}
