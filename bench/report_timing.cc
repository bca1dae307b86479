#include "bench/report_timing.h"

#include <chrono>
#include <ctime>
#include <filesystem>

#include "bench/bench_root.h"

namespace bench {

void timeReport(benchmark::State& state, core::ScriptedDialogs& ui, dbf::Table& table, const dbf::Date& from,
                const dbf::Date& to, const std::function<reports::ReportOutcome()>& run) {
    using clock = std::chrono::steady_clock;
    auto seconds = [](clock::time_point since) { return std::chrono::duration<double>(clock::now() - since).count(); };
    // The thread's own time, which other work on the machine does not stretch.
    auto cpu = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
    };
    double scan = 1e30, fastest = 1e30, scanCpu = 1e30, fastestCpu = 1e30;
    for (auto _ : state) {
        state.PauseTiming();
        auto start = clock::now();
        double c = cpu();
        benchmark::DoNotOptimize(typedScan(table, from, to));
        scanCpu = std::min(scanCpu, cpu() - c);
        scan = std::min(scan, seconds(start));
        state.ResumeTiming();
        start = clock::now();
        c = cpu();
        reports::ReportOutcome out = run();
        fastestCpu = std::min(fastestCpu, cpu() - c);
        fastest = std::min(fastest, seconds(start));
        state.PauseTiming();
        if (out.end != reports::ReportEnd::Shown) state.SkipWithError("the report did not end with its workbook");
        std::filesystem::remove(out.workbook);
        ui.shown.clear();
        state.ResumeTiming();
    }
    state.counters["x typed scan"] = fastest / scan;
    state.counters["x scan cpu"] = fastestCpu / scanCpu;
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(table.recordCount()) * state.iterations(),
                                                  benchmark::Counter::kIsRate);
}

void timeTypedScan(benchmark::State& state, dbf::Table& table, const dbf::Date& from, const dbf::Date& to) {
    size_t counted = 0;
    for (auto _ : state) benchmark::DoNotOptimize(counted = typedScan(table, from, to));
    state.counters["passed"] = static_cast<double>(counted);
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(table.recordCount()) * state.iterations(),
                                                  benchmark::Counter::kIsRate);
}

}  // namespace bench
