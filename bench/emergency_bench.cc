// The emergency form over a million attentions: the duplicate test beside a scan for
// the key, the form's opening beside a plain read of the table, the save of one
// attention with all its catalogue look-ups, and the finder heme's opening and its four
// searches, with the memory of its snapshot.
#include <benchmark/benchmark.h>

#include <ctime>

#include "bench/bench_root.h"
#include "bench/record_env.h"
#include "core/context.h"
#include "core/dates.h"
#include "core/scripted_dialogs.h"
#include "core/text.h"
#include "registration/emergency_form.h"
#include "registration/finder.h"

namespace {

constexpr size_t kRows = 1000000;

struct Env : bench::RecordEnv {
    Env() : RecordEnv(core::layouts::emergencias(), kRows) {}
};

Env& env() {
    static Env e;
    return e;
}

void DuplicateTest(benchmark::State& state) {
    registration::RecordStore store = env().store();
    const auto& r = env().sample;
    store.countKey(r);   // the key map, built once per form
    for (auto _ : state) benchmark::DoNotOptimize(store.countKey(r));
}
BENCHMARK(DuplicateTest)->Unit(benchmark::kMicrosecond);

// Yardstick: the same count by a scan of the four key columns.
void DuplicateTestByScan(benchmark::State& state) {
    dbf::Table& t = env().store().table();
    const auto& r = env().sample;
    const int c[] = {t.fieldIndex("renipress"), t.fieldIndex("numhc"), t.fieldIndex("fecate"), t.fieldIndex("horate")};
    const std::string ren = core::rtrim(r.text("renipress")), hc = core::rtrim(r.text("numhc")),
                      hour = core::rtrim(r.text("horate"));
    const dbf::Date day = r.date("fecate");
    for (auto _ : state) {
        size_t n = 0;
        t.forEach([&](const dbf::RowView& v) {
            if (core::rtrimView(v.raw(c[1])) == hc && core::rtrimView(v.raw(c[0])) == ren &&
                core::rtrimView(v.raw(c[3])) == hour && v.date(c[2]) == day)
                ++n;
        });
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(DuplicateTestByScan)->Unit(benchmark::kMillisecond);

// The form's opening: its tables, lists, establishment block and the key map.
void FormOpen(benchmark::State& state) {
    for (auto _ : state) {
        registration::EmergencyState st;
        registration::EmergencyForm form(env().ctx, st);
        if (!form.start()) state.SkipWithError("no abrió");
        form.unload();
    }
}
BENCHMARK(FormOpen)->Unit(benchmark::kMillisecond);

// Yardstick: one plain read of every row of the table.
void PlainRead(benchmark::State& state) {
    dbf::Table& t = env().store().table();
    for (auto _ : state) {
        size_t n = 0;
        t.forEach([&](const dbf::RowView& v) { n += v.raw(0).size(); });
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(PlainRead)->Unit(benchmark::kMillisecond);

// The save of one new attention typed field by field, each code through its check.
void SaveOne(benchmark::State& state) {
    Env& e = env();
    registration::EmergencyState st;
    registration::EmergencyForm form(e.ctx, st);
    form.start();
    static long n = 0;
    const std::string run = "E" + std::to_string(std::time(nullptr) % 100000) + "X";
    const std::string today = core::formatDate(core::today());
    const std::string doc = e.text("doc_iden");
    for (auto _ : state) {
        form.nuevo();
        form.type("fecate", today);
        form.type("horate", "0800");
        form.choose("prioridad", "2");
        form.type("numhc", run + std::to_string(n++));
        form.choose("tipodoc", doc.substr(0, 1));
        form.type("doc_iden", doc.size() > 1 ? doc.substr(1) : "");
        form.type("etnia", e.text("etnia"));
        form.enter("etnia");
        form.choose("financia", core::trim(e.text("financia")));
        form.choose("sexo", e.text("sexo"));
        form.type("edad", core::formatNumber(e.sample.number("edad"), 0));
        form.choose("tipoedad", e.text("tipoedad"));
        form.type("apell", e.text("apell"));
        form.type("nomb", e.text("nomb"));
        for (const char* district : {"ubig_resha", "ubig_proce", "sitocurren"}) {
            form.type(district, e.text(district));
            form.enter(district);
        }
        form.choose("atipodoc", "9");
        form.choose("form_ing", "1");
        form.choose("motaten", "07");
        form.type("ups", e.text("ups"));
        form.enter("ups");
        for (int i = 1; i <= 4; ++i) {
            const std::string d = "coddiag" + std::to_string(i), t = "tipdiag" + std::to_string(i);
            form.type(d, e.text(d.c_str()));
            form.enter(d);
            if (!core::isBlank(form.field(d).text)) form.choose(t, "D");
        }
        for (int i = 1; i <= 4; ++i) {
            const std::string c = "codcpt" + std::to_string(i);
            form.type(c, e.text(c.c_str()));
            form.enter(c);
        }
        form.choose("condicion", "1");
        form.type("fecegr", today);
        form.type("horegr", "1000");
        form.type("codpsal", e.text("codpsal"));
        form.enter("codpsal");
        e.ui.shown.clear();
        form.guardar();
        if (form.mode() != registration::Mode::New || !e.ui.texts("message").empty()) {
            state.SkipWithError(("no se grabó: " + (e.ui.texts("message").empty() ? std::string("?") : e.ui.texts("message")[0])).c_str());
            break;
        }
    }
}
BENCHMARK(SaveOne)->Unit(benchmark::kMillisecond);

// The finder's opening at an establishment installation (its establishment's rows) and
// above it (every row), with the memory its snapshot holds.
void FinderOpen(benchmark::State& state) {
    core::Session s = env().ctx.session;
    s.g_s_ambito = state.range(0) ? "2" : "1";
    dbf::Table& t = env().store().table();
    size_t bytes = 0, rows = 0;
    for (auto _ : state) {
        registration::Finder f(t, s, "fecate");
        bytes = f.snapshotBytes();
        rows = f.snapshotRows();
        benchmark::DoNotOptimize(f.rowCount());
    }
    state.counters["snapshot_MB"] = static_cast<double>(bytes) / (1024 * 1024);
    state.counters["snapshot_rows"] = static_cast<double>(rows);
}
BENCHMARK(FinderOpen)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The engine's parallel typed scan of the same table (its year, service and sex count):
// what the finder's opening, one pass of the same kind, is measured against.
void ScanOfTheSameTable(benchmark::State& state) {
    dbf::Table& t = env().store().table();
    for (auto _ : state) benchmark::DoNotOptimize(bench::yearServiceSex(t));
}
BENCHMARK(ScanOfTheSameTable)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each search over the snapshot of every row (an installation above the establishment).
void FinderSearch(benchmark::State& state) {
    core::Session s = env().ctx.session;
    s.g_s_ambito = "2";
    registration::Finder f(env().store().table(), s, "fecate");
    using M = registration::Finder::Mode;
    const M mode = static_cast<M>(state.range(0));
    const std::string text = mode == M::HistClinica    ? env().text("numhc").substr(0, 4)
                             : mode == M::DocIdentidad ? env().text("doc_iden").substr(0, 5)
                             : mode == M::ApellidosNombres ? env().text("apell") + " " + env().text("nomb")
                                                           : core::formatDate(env().sample.date("fecegr"));
    size_t found = 0;
    for (auto _ : state) {
        f.search(mode, text);
        found = f.rowCount();
    }
    state.counters["rows"] = static_cast<double>(found);
}
BENCHMARK(FinderSearch)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
