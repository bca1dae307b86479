// The discharge morbidity report by sub-category (`r_morb_dx` with "egresos") over
// 100,000, 1,000,000 and 3,000,000 discharges with the five-year age set "902", the
// whole run with its workbook saved, beside the engine's parallel typed scan of the
// same table testing each row's discharge date against the same period (and the
// one-thread typed scan of before). Every row lies in the period, so every record is
// counted.
#include <benchmark/benchmark.h>

#include "bench/bench_root.h"
#include "bench/report_timing.h"
#include "core/context.h"
#include "core/scripted_dialogs.h"
#include "dbf/table.h"
#include "reports/morbidity.h"

namespace {

const dbf::Date kFrom{2024, 1, 1}, kTo{2025, 12, 31};

std::string reportRoot(size_t rows) { return bench::reportRoot("morbidity", rows); }

// The yardsticks: the engine's parallel typed scan, and the one-thread typed scan of before.
template <size_t (*scan)(dbf::Table&, const dbf::Date&, const dbf::Date&)>
void TypedScanOf(benchmark::State& state) {
    const size_t rows = static_cast<size_t>(state.range(0));
    dbf::Table t = dbf::Table::open(reportRoot(rows) + "/Data/egresos.dbf", dbf::Access::ReadOnly);
    size_t counted = 0;
    for (auto _ : state) benchmark::DoNotOptimize(counted = scan(t, kFrom, kTo));
    state.counters["passed"] = static_cast<double>(counted);
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows) * state.iterations(), benchmark::Counter::kIsRate);
}
void ParallelTypedScan(benchmark::State& state) { TypedScanOf<bench::typedScan>(state); }
void OneThreadTypedScan(benchmark::State& state) { TypedScanOf<bench::oneThreadTypedScan>(state); }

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
    bench::timeReport(state, ui, t, kFrom, kTo, [&] { return reports::r_morb_dx(ctx, view, "egresos"); });
}

}  // namespace

BENCHMARK(ParallelTypedScan)->Arg(100000)->Arg(1000000)->Arg(3000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OneThreadTypedScan)->Arg(100000)->Arg(1000000)->Arg(3000000)->Unit(benchmark::kMillisecond);
BENCHMARK(MorbidityBySubCategory)->Arg(100000)->Arg(1000000)->Arg(3000000)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
