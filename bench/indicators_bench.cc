// The monthly totals of discharges at the national scope by establishments
// (`r_tot_meses_t` with "egresos", breakdown "A") and the maternal report by discharge
// date at the national scope by directorates (`r_egr_partos` with "Egreso") over
// 1,000,000 discharges, each whole run with its workbook saved, beside the engine's
// parallel typed scan of the same table testing each row's discharge date against the
// same period (and the one-thread typed scan of before). Every row lies in the period.
#include <benchmark/benchmark.h>

#include "bench/bench_root.h"
#include "bench/report_timing.h"
#include "core/context.h"
#include "core/scripted_dialogs.h"
#include "dbf/table.h"
#include "reports/maternal.h"
#include "reports/monthly.h"

namespace {

const dbf::Date kFrom{2024, 1, 1}, kTo{2025, 12, 31};

std::string reportRoot(size_t rows) { return bench::reportRoot("indicators", rows); }

// The yardsticks: the engine's parallel typed scan, and the one-thread typed scan of before.
template <size_t (*scan)(dbf::Table&, const dbf::Date&, const dbf::Date&)>
void TypedScanOf(benchmark::State& state) {
    dbf::Table t = dbf::Table::open(reportRoot(static_cast<size_t>(state.range(0))) + "/Data/egresos.dbf", dbf::Access::ReadOnly);
    bench::timeTypedScan(state, t, kFrom, kTo, scan);
}
void ParallelTypedScan(benchmark::State& state) { TypedScanOf<bench::typedScan>(state); }
void OneThreadTypedScan(benchmark::State& state) { TypedScanOf<bench::oneThreadTypedScan>(state); }

// A run of the program at the national scope by directorates.
template <class Run>
void national(benchmark::State& state, Run run) {
    const size_t rows = static_cast<size_t>(state.range(0));
    core::ScriptedDialogs ui;
    core::Context ctx(core::Folders::fromRoot(reportRoot(rows)), ui);
    core::Session& s = ctx.session;
    s.vm._vmfechaini = kFrom;
    s.vm._vmfechafin = kTo;
    s.vm._vmnivel = 5;
    s._cnivelactual = "A";
    s.g_s_ambito = "5";
    reports::FilterView view;
    dbf::Table t = dbf::Table::open(ctx.folders.data + "egresos.dbf", dbf::Access::ReadOnly);
    bench::timeReport(state, ui, t, kFrom, kTo, [&] { return run(ctx, view); });
}

void MonthlyTotalsNational(benchmark::State& state) {
    national(state, [](core::Context& c, const reports::FilterView& v) { return reports::r_tot_meses_t(c, v, "egresos"); });
}

void MaternalNational(benchmark::State& state) {
    national(state, [](core::Context& c, const reports::FilterView& v) { return reports::r_egr_partos(c, v, "Egreso"); });
}

}  // namespace

BENCHMARK(ParallelTypedScan)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OneThreadTypedScan)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(MonthlyTotalsNational)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(MaternalNational)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
