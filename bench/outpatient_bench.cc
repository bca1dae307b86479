// The immunisation report `programa1` at the directorate scope (directorate 23, its
// networks, micro-networks and establishments) over 1,000,000 outpatient attentions of
// one year, the whole run with its workbook saved (on the engine's parallel scan, and
// with that scan held to one thread), and the attention report `r_gene11` "A" at the
// same scope (its four passes), beside the engine's one-thread typed scan of the same
// table testing each row's attention date against the same period.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "bench/bench_root.h"
#include "bench/report_timing.h"
#include "core/context.h"
#include "core/scripted_dialogs.h"
#include "dbf/scan.h"
#include "dbf/table.h"
#include "reports/immunisation.h"
#include "reports/outpatient_report.h"
#include "tools/demo/attentions.h"
#include "tools/demo/builder.h"

namespace {

const dbf::Date kFrom{2024, 1, 1}, kTo{2024, 12, 31};

// A root of its own beside the bench root whose `qor` holds `rows` attentions of 2024.
std::string attentionRoot(size_t rows) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(bench::root()).parent_path() / ("outpatient_" + std::to_string(rows));
    const fs::path done = dir / "Data" / "qor.ready";
    if (!fs::exists(done)) {
        demo::buildDemoRoot(dir.string());
        const fs::path qor = dir / "Data" / "qor.dbf";
        // Only the generated attentions: the demo's own are replaced.
        fs::path fresh = dir / "Data" / "qor_new.dbf";
        {
            dbf::Table old = dbf::Table::open(qor.string(), dbf::Access::ReadOnly);
            dbf::Table t = dbf::Table::create(fresh.string(), old.fields(), old.format());
            demo::generateAttentions(t, (dir / "Data").string(), rows, 2024, 7);
            t.close();
        }
        fs::rename(fresh, qor);
        std::ofstream(done.string()) << "listo\n";
    }
    return dir.string();
}

void EngineTypedScan(benchmark::State& state) {
    dbf::Table t = dbf::Table::open(attentionRoot(static_cast<size_t>(state.range(0))) + "/Data/qor.dbf", dbf::Access::ReadOnly);
    bench::timeTypedScan(state, t, kFrom, kTo);
}

void directorate(benchmark::State& state,
                 reports::ReportOutcome (*run)(core::Context&, const reports::FilterView&) = reports::programa1) {
    const size_t rows = static_cast<size_t>(state.range(0));
    core::ScriptedDialogs ui;
    core::Context ctx(core::Folders::fromRoot(attentionRoot(rows)), ui);
    core::Session& s = ctx.session;
    s.vm._vmfechaini = kFrom;
    s.vm._vmfechafin = kTo;
    s.vm._vmnivel = 4;
    s._cdisa = "23";
    s._cnivelactual = "A";
    s.g_s_ambito = "4";
    s._centinombre = "DIRESA";
    reports::FilterView view;
    dbf::Table t = dbf::Table::open(ctx.folders.data + "qor.dbf", dbf::Access::ReadOnly);
    bench::timeReport(state, ui, t, kFrom, kTo, [&] { return run(ctx, view); });
}

void ImmunisationDirectorate(benchmark::State& state) { directorate(state); }

// The same with the engine's scan held to one thread.
void ImmunisationDirectorateOneThread(benchmark::State& state) {
    const unsigned before = dbf::scanThreadLimit();
    dbf::setScanThreadLimit(1);
    directorate(state);
    dbf::setScanThreadLimit(before);
}

void AttentionsByAgeDirectorate(benchmark::State& state) {
    directorate(state, [](core::Context& ctx, const reports::FilterView& view) { return reports::r_gene11(ctx, view, "A"); });
}

}  // namespace

BENCHMARK(EngineTypedScan)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(ImmunisationDirectorate)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(ImmunisationDirectorateOneThread)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(AttentionsByAgeDirectorate)->Arg(1000000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
