/*
 * Sets a report's running time beside plain scans of a table and publishes the ratios as benchmark
 * counters. timeReport runs a parallel scan, a one-thread scan and the report in turn within each
 * iteration, keeps the smallest time of each and divides them after the loop. timeTypedScan times
 * a single scan function passed by the caller.
 */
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
    // The process's time, every thread's, which other work on the machine does not stretch.
    auto cpu = [] {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
    };
    // Start values far above a real measurement, so that the first iteration replaces them through
    // std::min.
    double scan = 1e30, oneThread = 1e30, fastest = 1e30, scanCpu = 1e30, fastestCpu = 1e30;
    for (auto _ : state) {
        // The scans run while the benchmark's timer is paused, so its own figure covers the
        // report; the local clocks time both.
        state.PauseTiming();
        auto start = clock::now();
        double c = cpu();
        benchmark::DoNotOptimize(typedScan(table, from, to));
        scanCpu = std::min(scanCpu, cpu() - c);
        scan = std::min(scan, seconds(start));
        start = clock::now();
        benchmark::DoNotOptimize(oneThreadTypedScan(table, from, to));
        oneThread = std::min(oneThread, seconds(start));
        state.ResumeTiming();
        start = clock::now();
        c = cpu();
        reports::ReportOutcome out = run();
        fastestCpu = std::min(fastestCpu, cpu() - c);
        fastest = std::min(fastest, seconds(start));
        // Checking and cleaning up stay outside the timed part, and leave the next run without
        // this one's workbook or dialogs.
        state.PauseTiming();
        if (out.end != reports::ReportEnd::Shown) state.SkipWithError("the report did not end with its workbook");
        std::filesystem::remove(out.workbook);
        ui.shown.clear();
        state.ResumeTiming();
    }
    // A fastest report of 0.30 s against a fastest scan of 0.10 s gives 3.
    state.counters["x parallel scan"] = fastest / scan;
    state.counters["x parallel scan cpu"] = fastestCpu / scanCpu;
    state.counters["x one-thread scan"] = fastest / oneThread;
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(table.recordCount()) * state.iterations(),
                                                  benchmark::Counter::kIsRate);
}

void timeTypedScan(benchmark::State& state, dbf::Table& table, const dbf::Date& from, const dbf::Date& to,
                   size_t (*scan)(dbf::Table&, const dbf::Date&, const dbf::Date&)) {
    size_t counted = 0;
    for (auto _ : state) benchmark::DoNotOptimize(counted = scan(table, from, to));
    state.counters["passed"] = static_cast<double>(counted);
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(table.recordCount()) * state.iterations(),
                                                  benchmark::Counter::kIsRate);
}

}  // namespace bench
