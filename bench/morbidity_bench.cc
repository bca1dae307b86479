// The discharge morbidity report by sub-category (`r_morb_dx` with "egresos") over
// 100,000, 1,000,000 and 3,000,000 discharges with the five-year age set "902", the
// whole run with its workbook saved, beside the engine's typed scan of the same table
// testing each row's discharge date against the same period. Every row lies in the
// period, so every record is counted.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>

#include "bench/bench_root.h"
#include "core/context.h"
#include "core/scripted_dialogs.h"
#include "dbf/table.h"
#include "reports/morbidity.h"
#include "tools/demo/builder.h"

namespace {

namespace fs = std::filesystem;

const dbf::Date kFrom{2024, 1, 1}, kTo{2025, 12, 31};

// A root of its own whose egresos is the table of that many rows (a hard link to it).
std::string reportRoot(size_t rows) {
    const std::string table = bench::discharges(rows);
    const fs::path dir = fs::path(bench::root()).parent_path() / ("morbidity_" + std::to_string(rows));
    if (!fs::exists(dir / "Data" / "kabmesta.dbf")) demo::buildDemoRoot(dir.string());
    const fs::path egresos = dir / "Data" / "egresos.dbf";
    if (!fs::exists(egresos) || !fs::equivalent(egresos, table)) {
        fs::remove(egresos);
        fs::create_hard_link(table, egresos);
    }
    return dir.string();
}

size_t typedScan(dbf::Table& t) {
    const int fecegr = t.fieldIndex("fecegr");
    size_t counted = 0;
    t.forEach([&](const dbf::RowView& r) {
        dbf::Date d = r.date(fecegr);
        if (!d.empty() && d >= kFrom && d <= kTo) ++counted;
    });
    return counted;
}

void EngineTypedScan(benchmark::State& state) {
    const size_t rows = static_cast<size_t>(state.range(0));
    dbf::Table t = dbf::Table::open(reportRoot(rows) + "/Data/egresos.dbf", dbf::Access::ReadOnly);
    size_t counted = 0;
    for (auto _ : state) benchmark::DoNotOptimize(counted = typedScan(t));
    state.counters["passed"] = static_cast<double>(counted);
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows) * state.iterations(), benchmark::Counter::kIsRate);
}

void MorbidityBySubCategory(benchmark::State& state) {
    const size_t rows = static_cast<size_t>(state.range(0));
    core::ScriptedDialogs ui;
    core::Context ctx(core::Folders::fromRoot(reportRoot(rows)), ui);
    ctx.session.vm._vmfechaini = kFrom;
    ctx.session.vm._vmfechafin = kTo;
    ctx.session.vm._vmgrupoetareo = "902";
    ctx.session.g_s_ambito = "5";
    reports::FilterView view;

    // The yardstick, measured here too, so that the ratio sits beside the figure.
    dbf::Table t = dbf::Table::open(ctx.folders.data + "egresos.dbf", dbf::Access::ReadOnly);
    double scan = 1e30;
    for (int i = 0; i < 3; ++i) {
        auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(typedScan(t));
        scan = std::min(scan, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }

    double total = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        reports::ReportOutcome out = reports::r_morb_dx(ctx, view, "egresos");
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        if (out.end != reports::ReportEnd::Shown) state.SkipWithError("the report did not end with its workbook");
        fs::remove(out.workbook);
        ui.shown.clear();
        state.ResumeTiming();
    }
    state.counters["x typed scan"] = total / static_cast<double>(state.iterations()) / scan;
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows) * state.iterations(), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(EngineTypedScan)->Arg(100000)->Arg(1000000)->Arg(3000000)->Unit(benchmark::kMillisecond);
BENCHMARK(MorbidityBySubCategory)->Arg(100000)->Arg(1000000)->Arg(3000000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
