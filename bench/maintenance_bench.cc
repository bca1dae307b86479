// The record clean-up `_revision` over 1,000,000 synthetic discharges of which 1% are
// exact copies, beside a plain copy of the same file (with and without flushing it to
// disk, since the clean-up flushes what it writes); and the whole maintenance run on a
// demo root and on a root holding 1,000,000 discharges and 1,000,000 emergencies.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>

#include "bench/bench_root.h"
#include "core/context.h"
#include "core/scripted_dialogs.h"
#include "dbf/table.h"
#include "shell/maintenance.h"
#include "shell/revision.h"
#include "tools/demo/builder.h"
#include "tools/demo/generator.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kRows = 1000000;
constexpr size_t kCopies = kRows / 100;

// Appends `copies` exact copies of rows picked at random.
void addCopies(const std::string& path, size_t copies) {
    dbf::Table t = dbf::Table::open(path, dbf::Access::Exclusive);
    size_t n = t.recordCount();
    std::mt19937 rng(7);
    std::vector<dbf::Record> batch;
    for (size_t i = 0; i < copies; ++i) batch.push_back(t.read(rng() % n));
    t.appendAll(batch);
}

// The source tables, made once and kept beside the bench root.
std::string withCopies(const std::string& name, const std::function<void(dbf::Table&, size_t)>& generate) {
    std::string data = bench::root() + "/Data/";
    std::string path = data + name + "_maint.dbf";
    if (fs::exists(path) && dbf::Table::open(path).recordCount() == kRows) return path;
    fs::copy_file(data + name + ".dbf", path, fs::copy_options::overwrite_existing);
    {
        dbf::Table t = dbf::Table::open(path);
        generate(t, kRows - kCopies);
    }
    addCopies(path, kCopies);
    return path;
}

std::string dischargeSource() {
    return withCopies("egresos", [](dbf::Table& t, size_t n) {
        demo::generateDischarges(t, bench::root() + "/Data/", n / 2, 2024, 11);
        demo::generateDischarges(t, bench::root() + "/Data/", n - n / 2, 2025, 12);
    });
}

std::string emergencySource() {
    return withCopies("emergencias", [](dbf::Table& t, size_t n) {
        demo::generateEmergencies(t, bench::root() + "/Data/", n / 2, 2024, 13);
        demo::generateEmergencies(t, bench::root() + "/Data/", n - n / 2, 2025, 14);
    });
}

// A demo root of its own to run the maintenance in, so the bench root stays as built.
std::string workRoot() {
    std::string dir = fs::path(bench::root()).parent_path().string() + "/maint-root";
    if (!fs::exists(dir + "/Data/kabmesta.dbf")) demo::buildDemoRoot(dir);
    return dir;
}

using bench::copyFile;

void PlainCopy(benchmark::State& state) {
    std::string src = dischargeSource();
    std::string dst = workRoot() + "/Data/copia.dbf";
    for (auto _ : state) copyFile(src, dst, state.range(0) != 0);
    fs::remove(dst);
    state.SetBytesProcessed(static_cast<int64_t>(fs::file_size(src)) * state.iterations());
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(kRows) * state.iterations(), benchmark::Counter::kIsRate);
}

// Backup, listing, distinct rewrite with the code rules: the discharge pass of `_revision`.
void RevisionDischarges(benchmark::State& state) {
    std::string src = dischargeSource();
    std::string root = workRoot();
    core::ScriptedDialogs ui;
    core::Context ctx(core::Folders::fromRoot(root), ui);
    size_t removed = 0, listed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        copyFile(src, ctx.folders.data + "egresos.dbf", true);
        state.ResumeTiming();
        shell::RevisionResult r = shell::revisePass(ctx, shell::RecordTable::Discharges);
        removed = r.live - r.distinct;
        listed = r.listingRows;
    }
    state.counters["removed"] = static_cast<double>(removed);
    state.counters["listed"] = static_cast<double>(listed);
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(kRows) * state.iterations(), benchmark::Counter::kIsRate);
}

// `reindexa` on a demo root as the builder makes it.
void ReindexaDemoRoot(benchmark::State& state) {
    std::string dir = fs::path(bench::root()).parent_path().string() + "/maint-demo";
    core::ScriptedDialogs ui;
    for (auto _ : state) {
        state.PauseTiming();
        demo::buildDemoRoot(dir, demo::ExistingRoot::Replace);
        ui.shown.clear();
        core::Context ctx(core::Folders::fromRoot(dir), ui);
        state.ResumeTiming();
        shell::reindexa(ctx);
    }
    if (!ui.texts("ari").empty()) state.SkipWithError(ui.texts("ari").front().c_str());
}

// `reindexa` on a root of 1,000,000 discharges and 1,000,000 emergencies.
void ReindexaDirectorate(benchmark::State& state) {
    std::string egresos = dischargeSource(), emergencias = emergencySource();
    std::string root = workRoot();
    core::ScriptedDialogs ui;
    core::Context ctx(core::Folders::fromRoot(root), ui);
    for (auto _ : state) {
        state.PauseTiming();
        copyFile(egresos, ctx.folders.data + "egresos.dbf", true);
        copyFile(emergencias, ctx.folders.data + "emergencias.dbf", true);
        ui.shown.clear();
        state.ResumeTiming();
        shell::reindexa(ctx);
    }
    if (!ui.texts("ari").empty()) state.SkipWithError(ui.texts("ari").front().c_str());
    state.counters["rows/s"] =
        benchmark::Counter(2.0 * static_cast<double>(kRows) * state.iterations(), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(PlainCopy)->Arg(0)->Arg(1)->ArgName("flush")->Unit(benchmark::kMillisecond);
BENCHMARK(RevisionDischarges)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(ReindexaDemoRoot)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ReindexaDirectorate)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
