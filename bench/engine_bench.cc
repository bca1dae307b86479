// Table engine: a filtered group-by over 100,000, 1,000,000 and 3,000,000 discharges through
// the typed parallel scan, beside the same query hand-written in C on 8 threads (the
// limit), the one-thread scan of before, a plain read and SQLite; appends; a pack.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <unordered_map>

#include "bench/bench_root.h"
#include "dbf/scan.h"
#include "dbf/table.h"

namespace {

// Times one filtered count over discharge tables in several ways, then two kinds of writing. The
// scans keep the discharges of 2025 and group them by two code columns; each leaves its totals in
// a GroupCount that report turns into counters, so equal "groups" and "counted" values show that
// the scans agree. SQLite answers from its own database, built once beside the table and found
// there by later runs. The append and pack benchmarks change a scratch table, copied afresh with
// the timer paused before each iteration.
constexpr size_t kRows = 1000000;

size_t fileSize(const std::string& p) { return std::filesystem::file_size(p); }

// Reads the file in 1 MiB blocks and parses nothing, a floor for the scans to be held against. The
// read loop ends on 0 at the end of the file and on a negative result after a failure.
void PlainRead(benchmark::State& state) {
    std::string path = bench::dischargesCopy(kRows);
    std::vector<char> buf(1 << 20);
    for (auto _ : state) {
        int fd = ::open(path.c_str(), O_RDONLY);
        uint64_t sum = 0;
        ssize_t n;
        // Adding up one byte in 64 touches each block at little cost beside the read, and
        // DoNotOptimize keeps the compiler from dropping the sum.
        while ((n = ::read(fd, buf.data(), buf.size())) > 0)
            for (ssize_t i = 0; i < n; i += 64) sum += static_cast<unsigned char>(buf[i]);
        ::close(fd);
        benchmark::DoNotOptimize(sum);
    }
    // kIsRate divides by the elapsed time, so the value given is the rows of all iterations
    // together, not of one pass.
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(kRows) * state.iterations(), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<int64_t>(fileSize(path)) * state.iterations());
}

// Discharges of 2025 counted by service and sex: the query every scan below answers.
using bench::GroupCount;

// The totals are those of the last pass, since the callers overwrite g each time, while rows is
// the size of one pass and is multiplied by the iterations here.
void report(benchmark::State& state, const std::string& path, size_t rows, const GroupCount& g, double threads) {
    state.counters["groups"] = static_cast<double>(g.groups);
    state.counters["counted"] = static_cast<double>(g.counted);
    state.counters["threads"] = threads;
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows) * state.iterations(), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<int64_t>(fileSize(path)) * state.iterations());
}

// The one-thread scan the passes had before: raw bytes through the row callback.
void OneThreadRawScan(benchmark::State& state) {
    const size_t rows = static_cast<size_t>(state.range(0));
    std::string path = bench::dischargesCopy(rows);
    dbf::Table t = dbf::Table::open(path, dbf::Access::ReadOnly);
    const int fecegr = t.fieldIndex("fecegr"), ups = t.fieldIndex("ups"), sexo = t.fieldIndex("sexo");
    GroupCount g;
    for (auto _ : state) {
        // The map starts empty in each pass, so its growth is timed; key keeps its buffer from row
        // to row, which spares allocations.
        std::unordered_map<std::string, size_t> counts;
        std::string key;
        t.forEach([&](const dbf::RowView& r) {
            // A DBF date is stored as the characters YYYYMMDD, so the first four are the year and
            // nothing needs parsing.
            if (r.raw(fecegr).substr(0, 4) != "2025") return;
            key.assign(r.raw(ups));
            key += r.raw(sexo);
            ++counts[key];
        });
        g = {counts.size(), 0, 1};
        for (auto& [k, v] : counts) g.counted += v;
        benchmark::DoNotOptimize(counts);
    }
    report(state, path, rows, g, 1);
}

// The same query through the typed parallel scan: the date validated and its year taken,
// the two codes as numbers, counted per thread.
void TypedScan(benchmark::State& state) {
    const size_t rows = static_cast<size_t>(state.range(0));
    std::string path = bench::dischargesCopy(rows);
    dbf::Table t = dbf::Table::open(path, dbf::Access::ReadOnly);
    GroupCount g;
    for (auto _ : state) {
        // range(1) is the number of threads asked for. With 0 the scan settles it, which is why
        // the report takes g.threads and not the argument.
        g = bench::yearServiceSex(t, static_cast<unsigned>(state.range(1)));
        benchmark::DoNotOptimize(g);
    }
    report(state, path, rows, g, g.threads);
}

// The yardstick: the query hand-written in C over 8 threads, each reading its share of
// the rows 1 MiB at a time and counting raw bytes into its own open-addressing table.
struct CPart {
    // Opened and closed by CLoop8Threads and shared by its threads; pread carries its own offset,
    // so they do not disturb one another's position.
    int fd;
    off_t header;
    // The share runs from first up to, but not including, last. The three columns are byte offsets
    // within a record of rl bytes, whose byte 0 is the deletion mark.
    size_t rl, first, last, fecegr, ups, sexo;
    uint64_t keys[1024];
    // A zero count marks a free slot, so no key value has to be reserved; the counts must
    // therefore be zero before a thread starts.
    size_t counts[1024];
};

void* cPart(void* arg) {
    CPart* a = static_cast<CPart*>(arg);
    // Only whole records go into a block, so none is split between two reads: with rl = 300,
    // 1,048,576 / 300 gives 3,495 rows.
    const size_t per = (1u << 20) / a->rl;
    char* buf = static_cast<char*>(std::malloc(per * a->rl));
    for (size_t at = a->first; at < a->last; at += per) {
        size_t n = a->last - at < per ? a->last - at : per;
        if (::pread(a->fd, buf, n * a->rl, a->header + static_cast<off_t>(at * a->rl)) != static_cast<ssize_t>(n * a->rl))
            break;
        for (size_t i = 0; i < n; ++i) {
            const char* r = buf + i * a->rl;
            // An asterisk in the first byte marks a deleted record, which is left out of the
            // count.
            if (r[0] == '*' || std::memcmp(r + a->fecegr, "2025", 4) != 0) continue;
            uint64_t k = 0;
            // The service's six bytes and the sex character, placed at bits 48 to 55, make one
            // integer, so a pair is compared in a single step.
            std::memcpy(&k, r + a->ups, 6);
            k |= static_cast<uint64_t>(static_cast<unsigned char>(r[a->sexo])) << 48;
            // The shift leaves the top 10 bits, a slot from 0 to 1023. On a collision the search
            // moves to the next slot and the mask wraps 1023 to 0. It ends at a match or a free
            // slot, so a thread's share must hold no more than 1,024 different pairs.
            size_t h = (k * 0x9E3779B97F4A7C15ull) >> 54;
            while (a->counts[h] && a->keys[h] != k) h = (h + 1) & 1023;
            a->keys[h] = k;
            ++a->counts[h];
        }
    }
    std::free(buf);
    return nullptr;
}

void CLoop8Threads(benchmark::State& state) {
    const size_t rows = static_cast<size_t>(state.range(0));
    std::string path = bench::dischargesCopy(rows);
    size_t header, rl, fecegr, ups, sexo, count;
    {
        // The engine serves only to learn the record layout, before the timed loop; the threads
        // then work on bytes alone.
        dbf::Table t = dbf::Table::open(path, dbf::Access::ReadOnly);
        rl = static_cast<size_t>(t.recordLength());
        count = t.recordCount();
        unsigned char h[12];
        int fd = ::open(path.c_str(), O_RDONLY);
        if (::pread(fd, h, sizeof h, 0) != static_cast<ssize_t>(sizeof h)) state.SkipWithError("header");
        ::close(fd);
        // Bytes 8 and 9 of a DBF header hold its length, low byte first, and the records begin
        // there: 0x61 and 0x01 give 97 + 256 = 353.
        header = h[8] | h[9] << 8;
        fecegr = static_cast<size_t>(t.field("fecegr").offset);
        ups = static_cast<size_t>(t.field("ups").offset);
        sexo = static_cast<size_t>(t.field("sexo").offset);
    }
    GroupCount g;
    for (auto _ : state) {
        int fd = ::open(path.c_str(), O_RDONLY);
        // Each part holds 16 KiB of counting table; static storage keeps them off the stack, and
        // they are cleared again for each pass.
        static CPart parts[8];
        pthread_t th[8];
        // Rounded up so that no row is left over. With 10 rows the share is 2: threads 0 to 4 take
        // two each, and for the rest first and last are both clamped to 10, an empty range.
        const size_t share = (count + 7) / 8;
        for (int i = 0; i < 8; ++i) {
            std::memset(&parts[i], 0, sizeof parts[i]);
            size_t first = i * share < count ? i * share : count;
            size_t last = first + share < count ? first + share : count;
            parts[i] = CPart{fd, static_cast<off_t>(header), rl, first, last, fecegr, ups, sexo, {}, {}};
            pthread_create(&th[i], nullptr, cPart, &parts[i]);
        }
        // The tables may be read and the descriptor closed only once all the threads have ended.
        for (pthread_t& t : th) pthread_join(t, nullptr);
        ::close(fd);
        // Several threads can meet the same pair, so the tables are merged by key; adding up their
        // sizes would count such a group more than once.
        std::unordered_map<uint64_t, size_t> counts;
        for (const CPart& p : parts)
            for (int h = 0; h < 1024; ++h)
                if (p.counts[h]) counts[p.keys[h]] += p.counts[h];
        g = {counts.size(), 0, 8};
        for (auto& [k, v] : counts) g.counted += v;
        benchmark::DoNotOptimize(counts);
    }
    report(state, path, rows, g, 8);
}

// The database file's existence means it is already filled, so it is returned as it is. The caller
// closes the handle.
sqlite3* sqliteCopy(const std::string& dbfPath) {
    std::string dbPath = dbfPath + ".sqlite";
    bool fresh = !std::filesystem::exists(dbPath);
    sqlite3* db = nullptr;
    sqlite3_open(dbPath.c_str(), &db);
    if (!fresh) return db;
    dbf::Table t = dbf::Table::open(dbfPath, dbf::Access::ReadOnly);
    std::string create = "CREATE TABLE egresos (", insert = "INSERT INTO egresos VALUES (";
    for (size_t i = 0; i < t.fields().size(); ++i) {
        const dbf::Field& f = t.fields()[i];
        bool num = f.type == dbf::FieldType::Numeric || f.type == dbf::FieldType::Integer;
        create += (i ? "," : "") + f.name + (num ? " REAL" : " TEXT");
        insert += i ? ",?" : "?";
    }
    sqlite3_exec(db, (create + ")").c_str(), nullptr, nullptr, nullptr);
    // One transaction around all the inserts; without it SQLite would commit each row on its own.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, (insert + ")").c_str(), -1, &st, nullptr);
    t.forEach([&](const dbf::RowView& r) {
        for (size_t i = 0; i < t.fields().size(); ++i) {
            dbf::Value v = r.value(static_cast<int>(i));
            int col = static_cast<int>(i) + 1;
            if (v.isNumber()) sqlite3_bind_double(st, col, v.number());
            else if (v.isDate()) {
                char b[16];
                // Written year first with leading zeros, dates sort as text in calendar order,
                // which the BETWEEN of the query relies on.
                std::snprintf(b, sizeof b, "%04d-%02d-%02d", v.date().year, v.date().month, v.date().day);
                // SQLITE_TRANSIENT makes SQLite copy the text at once, since b is gone before the
                // statement is stepped.
                sqlite3_bind_text(st, col, b, -1, SQLITE_TRANSIENT);
            } else {
                std::string s = std::string(r.raw(static_cast<int>(i)));
                sqlite3_bind_text(st, col, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
            }
        }
        sqlite3_step(st);
        sqlite3_reset(st);
    });
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    return db;
}

void SqliteGroupBy(benchmark::State& state) {
    std::string path = bench::dischargesCopy(kRows);
    sqlite3* db = sqliteCopy(path);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT ups, sexo, COUNT(*) FROM egresos WHERE fecegr BETWEEN ?1 AND ?2 GROUP BY ups, sexo",
                       -1, &st, nullptr);
    size_t groups = 0;
    for (auto _ : state) {
        // These literals outlive the statement, so SQLite may keep the pointers without copying.
        sqlite3_bind_text(st, 1, "2025-01-01", -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 2, "2025-12-31", -1, SQLITE_STATIC);
        groups = 0;
        while (sqlite3_step(st) == SQLITE_ROW) ++groups;
        // A statement that has been stepped must be reset before the next pass can bind to it
        // again.
        sqlite3_reset(st);
    }
    // Finalized first, because sqlite3_close refuses a connection that still has statements.
    sqlite3_finalize(st);
    sqlite3_close(db);
    state.counters["groups"] = static_cast<double>(groups);
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(kRows) * state.iterations(), benchmark::Counter::kIsRate);
}

void Append100k(benchmark::State& state) {
    std::string source = bench::discharges(kRows);
    std::vector<dbf::Record> rows;
    {
        dbf::Table t = dbf::Table::open(source, dbf::Access::ReadOnly);
        t.scan([&](const dbf::RowView& r) {
            rows.push_back(r.record());
            // Returning false stops the scan, here right after the 100,000th record is stored.
            return rows.size() < 100000;
        });
    }
    std::string target = bench::root() + "/Data/append_bench.dbf";
    for (auto _ : state) {
        state.PauseTiming();
        // Each pass starts from the same table; otherwise the rows of earlier passes would make it
        // grow.
        std::filesystem::copy_file(bench::root() + "/Data/egresos.dbf", target,
                                   std::filesystem::copy_options::overwrite_existing);
        dbf::Table t = dbf::Table::open(target);
        state.ResumeTiming();
        // The table is destroyed at the end of the pass with the timer running, so closing it is
        // part of both ways of appending.
        if (state.range(0) == 1) {
            for (const dbf::Record& r : rows) t.append(r);
        } else {
            t.appendAll(rows);
        }
    }
    state.SetLabel(state.range(0) == 1 ? "one append per row" : "one batch");
    state.counters["rows/s"] = benchmark::Counter(100000.0 * state.iterations(), benchmark::Counter::kIsRate);
}

void Pack1MTenPercentDeleted(benchmark::State& state) {
    std::string source = bench::discharges(kRows);
    std::string target = bench::root() + "/Data/pack_bench.dbf";
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing);
        dbf::Table t = dbf::Table::open(target, dbf::Access::Exclusive);
        // Marks rows 0, 10, 20 up to 999,990, which is 100,000 of the million, while the timer is
        // still paused.
        for (size_t i = 0; i < kRows; i += 10) t.markDeleted(i);
        state.ResumeTiming();
        t.pack();
        benchmark::DoNotOptimize(t.recordCount());
    }
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(kRows) * state.iterations(), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<int64_t>(fileSize(source)) * state.iterations());
}

}  // namespace

BENCHMARK(PlainRead)->Unit(benchmark::kMillisecond);
// Side by side per table size: the C yardstick on 8 threads, the typed scan on 8 threads
// and on as many as it takes, and the one-thread scan of before.
BENCHMARK(CLoop8Threads)->Arg(100000)->Arg(1000000)->Arg(3000000)->Unit(benchmark::kMillisecond)->UseRealTime();
// Six runs, each size with 8 and with 0 threads. Real time is used because the default clock
// counts the CPU time of the main thread and would miss the workers.
BENCHMARK(TypedScan)->ArgsProduct({{100000, 1000000, 3000000}, {8, 0}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OneThreadRawScan)->Arg(100000)->Arg(1000000)->Arg(3000000)->Unit(benchmark::kMillisecond);
BENCHMARK(SqliteGroupBy)->Unit(benchmark::kMillisecond);
// The count is fixed at 3, so the untimed copying is not repeated until enough timed seconds add
// up.
BENCHMARK(Append100k)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Pack1MTenPercentDeleted)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
