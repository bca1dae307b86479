// Table engine: a filtered group-by scan over a million discharges beside a plain read
// of the same file and the same query in SQLite; appends; a pack.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <unordered_map>

#include "bench/bench_root.h"
#include "dbf/table.h"

namespace {

constexpr size_t kRows = 1000000;

size_t fileSize(const std::string& p) { return std::filesystem::file_size(p); }

void PlainRead(benchmark::State& state) {
    std::string path = bench::discharges(kRows);
    std::vector<char> buf(1 << 20);
    for (auto _ : state) {
        int fd = ::open(path.c_str(), O_RDONLY);
        uint64_t sum = 0;
        ssize_t n;
        while ((n = ::read(fd, buf.data(), buf.size())) > 0)
            for (ssize_t i = 0; i < n; i += 64) sum += static_cast<unsigned char>(buf[i]);
        ::close(fd);
        benchmark::DoNotOptimize(sum);
    }
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(kRows) * state.iterations(), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<int64_t>(fileSize(path)) * state.iterations());
}

// Discharges of 2025 counted by service and sex.
void ScanGroupBy(benchmark::State& state) {
    std::string path = bench::discharges(kRows);
    dbf::Table t = dbf::Table::open(path, dbf::Access::ReadOnly);
    const int fecegr = t.fieldIndex("fecegr"), ups = t.fieldIndex("ups"), sexo = t.fieldIndex("sexo");
    size_t groups = 0, counted = 0;
    for (auto _ : state) {
        std::unordered_map<std::string, size_t> counts;
        std::string key;
        t.forEach([&](const dbf::RowView& r) {
            if (r.raw(fecegr).substr(0, 4) != "2025") return;
            key.assign(r.raw(ups));
            key += r.raw(sexo);
            ++counts[key];
        });
        groups = counts.size();
        counted = 0;
        for (auto& [k, v] : counts) counted += v;
        benchmark::DoNotOptimize(counts);
    }
    state.counters["groups"] = static_cast<double>(groups);
    state.counters["counted"] = static_cast<double>(counted);
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(kRows) * state.iterations(), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<int64_t>(fileSize(path)) * state.iterations());
}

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
                std::snprintf(b, sizeof b, "%04d-%02d-%02d", v.date().year, v.date().month, v.date().day);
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
    std::string path = bench::discharges(kRows);
    sqlite3* db = sqliteCopy(path);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT ups, sexo, COUNT(*) FROM egresos WHERE fecegr BETWEEN ?1 AND ?2 GROUP BY ups, sexo",
                       -1, &st, nullptr);
    size_t groups = 0;
    for (auto _ : state) {
        sqlite3_bind_text(st, 1, "2025-01-01", -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 2, "2025-12-31", -1, SQLITE_STATIC);
        groups = 0;
        while (sqlite3_step(st) == SQLITE_ROW) ++groups;
        sqlite3_reset(st);
    }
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
            return rows.size() < 100000;
        });
    }
    std::string target = bench::root() + "/Data/append_bench.dbf";
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::copy_file(bench::root() + "/Data/egresos.dbf", target,
                                   std::filesystem::copy_options::overwrite_existing);
        dbf::Table t = dbf::Table::open(target);
        state.ResumeTiming();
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
BENCHMARK(ScanGroupBy)->Unit(benchmark::kMillisecond);
BENCHMARK(SqliteGroupBy)->Unit(benchmark::kMillisecond);
BENCHMARK(Append100k)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Pack1MTenPercentDeleted)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
