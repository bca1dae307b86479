// The discharge form over a million discharges: the duplicate test, the finder's
// opening (with the memory its snapshot holds) and a search, and the save of one record
// with all its catalogue look-ups.
#include <benchmark/benchmark.h>

#include <ctime>

#include "bench/bench_root.h"
#include "bench/record_env.h"
#include "core/context.h"
#include "core/dates.h"
#include "core/scripted_dialogs.h"
#include "core/text.h"
#include "registration/finder.h"
#include "registration/discharge_form.h"

namespace {

// Measures the parts of the discharge form on one shared Env: a table of a million discharges and
// a session set to the establishment of its middle row. That row is the sample whose values feed
// the duplicate test, the searches and the typed record. Each benchmark calls env() before its
// timed loop, so the cost of preparing the table stays out of the figures. SaveOne, the one
// benchmark that saves, is registered last, so the others have run before it adds records.
constexpr size_t kRows = 1000000;

struct Env : bench::RecordEnv {
    Env() : RecordEnv(core::layouts::egresos(), kRows) {}
};

// Built on the first call and shared from then on; a static in the function, so nothing is
// prepared until a benchmark really runs.
Env& env() {
    static Env e;
    return e;
}

void DuplicateTest(benchmark::State& state) {
    // One store for the whole loop, since the key map belongs to it; the loop then times look-ups
    // alone.
    registration::RecordStore store = env().store();
    const auto& r = env().sample;
    store.countKey(r);   // the key map, built once per form
    for (auto _ : state) benchmark::DoNotOptimize(store.countKey(r));
}
BENCHMARK(DuplicateTest)->Unit(benchmark::kMicrosecond);

void DuplicateKeyMapBuild(benchmark::State& state) {
    const auto& r = env().sample;
    for (auto _ : state) {
        // A new store in each iteration has no key map yet, so the call to countKey has to build
        // it. This is the cost that DuplicateTest pays before its loop.
        registration::RecordStore store = env().store();
        benchmark::DoNotOptimize(store.countKey(r));
    }
}
BENCHMARK(DuplicateKeyMapBuild)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void FinderOpen(benchmark::State& state) {
    dbf::Table& t = env().store().table();
    size_t bytes = 0, rows = 0;
    for (auto _ : state) {
        // Constructed inside the loop because the opening itself is what is timed; the release of
        // the snapshot at the end of each iteration counts too.
        registration::Finder f(t, env().ctx.session);
        bytes = f.snapshotBytes();
        rows = f.snapshotRows();
        benchmark::DoNotOptimize(f.rowCount());
    }
    // Here a megabyte is 1024 times 1024 bytes: 52,428,800 bytes show as 50.
    state.counters["snapshot_MB"] = static_cast<double>(bytes) / (1024 * 1024);
    state.counters["snapshot_rows"] = static_cast<double>(rows);
}
BENCHMARK(FinderOpen)->Unit(benchmark::kMillisecond)->UseRealTime();

// The typed scan's year, service and sex count over the same table: what the finder's
// opening, one pass of the same kind, is measured against.
void ScanOfTheSameTable(benchmark::State& state) {
    dbf::Table& t = env().store().table();
    for (auto _ : state) benchmark::DoNotOptimize(bench::yearServiceSex(t));
}
BENCHMARK(ScanOfTheSameTable)->Unit(benchmark::kMillisecond)->UseRealTime();

void FinderSearch(benchmark::State& state) {
    dbf::Table& t = env().store().table();
    // Opened once before the loop, so only the search is timed.
    registration::Finder f(t, env().ctx.session);
    const std::string name = core::trim(env().sample.text("apell"));
    for (auto _ : state) {
        f.search(registration::Finder::Mode::ApellidosNombres, name);
        benchmark::DoNotOptimize(f.rowCount());
    }
}
BENCHMARK(FinderSearch)->Unit(benchmark::kMillisecond);

void FinderSearchHistClinica(benchmark::State& state) {
    dbf::Table& t = env().store().table();
    registration::Finder f(t, env().ctx.session);
    // Searches by the beginning of the number: 123456 becomes 1234. A shorter number is taken
    // whole.
    const std::string hc = core::trim(env().sample.text("numhc")).substr(0, 4);
    for (auto _ : state) {
        f.search(registration::Finder::Mode::HistClinica, hc);
        benchmark::DoNotOptimize(f.rowCount());
    }
}
BENCHMARK(FinderSearchHistClinica)->Unit(benchmark::kMillisecond);

// The save of one new discharge typed field by field, each code through its check.
void SaveOne(benchmark::State& state) {
    Env& e = env();
    registration::DischargeState st;
    registration::DischargeForm form(e.ctx, st);
    form.start();   // builds the key map of the duplicate test
    const auto& r = e.sample;
    // The first character is the document type and the rest its number, so 112345678 is typed as
    // type 1 and number 12345678. An empty value gives an empty type and an empty number.
    const std::string doc = core::rtrim(r.text("doc_iden"));
    // Benchmark runs the function more than once: numbers never repeat within the run.
    static long n = 0;
    // The clock part keeps numbers apart between runs and repeats only after 1,000,000 seconds,
    // about eleven and a half days. The X closes it off from the counter: B123456X0, B123456X1 and
    // so on.
    const std::string run = "B" + std::to_string(std::time(nullptr) % 1000000) + "X";
    for (auto _ : state) {
        form.nuevo();
        form.type("numhc", run + std::to_string(n++));
        form.choose("tipodoc", doc.substr(0, 1));
        form.type("doc_iden", doc.size() > 1 ? doc.substr(1) : "");
        form.type("etnia", core::rtrim(r.text("etnia")));
        form.enter("etnia");
        form.choose("financia", core::trim(r.text("financia")));
        form.type("apell", core::rtrim(r.text("apell")));
        form.type("nomb", core::rtrim(r.text("nomb")));
        form.choose("sexo", core::rtrim(r.text("sexo")));
        form.type("edad", core::formatNumber(r.number("edad"), 0));
        form.choose("tipoedad", core::rtrim(r.text("tipoedad")));
        form.type("ubigeo", core::rtrim(r.text("ubigeo")));
        form.enter("ubigeo");
        // Both dates are today, which lies in the year the session was configured for.
        form.type("fecing", core::formatDate(core::today()));
        form.type("fecegr", core::formatDate(core::today()));
        form.choose("condicion", core::rtrim(r.text("condicion")));
        // Goes through coddiag1, codcpt1, coddiag2 and so on up to codcpt4, each one entered
        // before the next is typed.
        for (int i = 0; i < 4; ++i) {
            for (const std::string f : {"coddiag", "codcpt"}) {
                const std::string name = f + std::to_string(i + 1);
                form.type(name, core::rtrim(r.text(name)));
                form.enter(name);
            }
        }
        form.choose("prof_parto", core::rtrim(r.text("prof_parto")));
        form.type("fecparto", core::formatDate(core::today()));
        form.type("rnvivo", core::formatNumber(r.number("rnvivo"), 0));
        form.type("rnmuerto", core::formatNumber(r.number("rnmuerto"), 0));
        for (const char* f : {"estadio", "valor_t", "valor_n", "valor_m", "tratamien"})
            form.choose(f, core::rtrim(r.text(f)));
        form.type("ups", core::rtrim(r.text("ups")));
        form.enter("ups");
        form.type("codpsal", core::rtrim(r.text("codpsal")));
        form.enter("codpsal");
        // Drops whatever the checks of the fields have shown, so that a message found after the
        // save comes from the save itself.
        e.ui.shown.clear();
        form.guardar();
        // A save counts as done only if the form is in New mode afterwards and no message was
        // shown. Otherwise the first message, or a question mark if there is none, becomes the
        // error and the loop ends.
        if (form.mode() != registration::Mode::New || !e.ui.texts("message").empty()) {
            state.SkipWithError(("no se grabó: " + (e.ui.texts("message").empty() ? std::string("?") : e.ui.texts("message")[0])).c_str());
            break;
        }
    }
}
BENCHMARK(SaveOne)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
