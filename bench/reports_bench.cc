// The report source over a million discharges: the record filter with every term
// present, with the related terms alone and with the start-up criteria, beside the
// engine's scan of the same table counting the year's discharges (by the stored bytes
// and through the typed accessors).
#include <benchmark/benchmark.h>

#include <map>

#include "bench/bench_root.h"
#include "core/context.h"
#include "core/scripted_dialogs.h"
#include "core/text.h"
#include "dbf/table.h"
#include "reports/source.h"

namespace {

constexpr size_t kRows = 1000000;
// Gives "egresos_1000000", the name by which Filter opens the table.
const std::string kTable = "egresos_" + std::to_string(kRows);

// ui must stay declared before ctx: members are built in that order, and ctx keeps a reference to
// ui.
struct Env {
    core::ScriptedDialogs ui;
    core::Context ctx{core::Folders::fromRoot(bench::root()), ui};
    std::string path = bench::discharges(kRows);
};

// The environment is built at the first call and then shared by the benchmarks of the process, so
// changes to its session carry over from one to the next.
Env& env() {
    static Env e;
    return e;
}

// The most frequent value of a column among the 2025 discharges, so that as many rows
// as possible go through every term.
std::string commonest(dbf::Table& t, const char* column) {
    const int c = t.fieldIndex(column), fecegr = t.fieldIndex("fecegr");
    std::map<std::string, size_t> n;
    t.forEach([&](const dbf::RowView& r) {
        // The stored date begins with its year, so "20250314" passes on its first four bytes
        // without being decoded.
        if (r.raw(fecegr).substr(0, 4) == "2025") ++n[core::rtrim(r.text(c))];
    });
    std::string best;
    size_t most = 0;
    // The map is walked in key order and the comparison is strict, so on a tie the smallest value
    // wins. With no 2025 row the result is an empty string.
    for (auto& [k, v] : n)
        if (v > most) most = v, best = k;
    return best;
}

// The values travel as integer benchmark arguments and are cast back in Filter.
enum class Terms { Every, Related, StartUp };

// Builds the criteria in layers: the period for StartUp, then the related terms, then the exact
// values for Every. The settings in vm are reset first, so that those of an earlier benchmark do
// not remain.
void setCriteria(core::Context& ctx, Terms terms) {
    core::Session& s = ctx.session;
    s.vm = core::ReportSettings{};
    s.vm._vmfechaini = {2025, 1, 1};
    s.vm._vmfechafin = {2025, 12, 31};
    if (terms == Terms::StartUp) return;
    dbf::Table t = dbf::Table::open(env().path, dbf::Access::ReadOnly);
    reports::Relations rel = reports::Relations::load(ctx.tables);
    // The related terms below come from the records of these same codes, so that they agree with
    // the exact values set for Every and do not exclude each other's rows needlessly.
    std::string estab = commonest(t, "renipress"), codpsal = commonest(t, "codpsal"), etnia = commonest(t, "etnia");
    const dbf::Record* m = rel.kabmesta.get(estab);
    const dbf::Record* p = rel.medicos.get(codpsal);
    const dbf::Record* e = rel.etnias.get(etnia);
    s.vm._vmnivel = 4;
    s._cdisa = core::rtrim(m->text("estcdisa"));
    s.vm._vmcatestablecimiento = "9";
    s.vm._vmgrupoprofesional = core::rtrim(p->text("cod_prof"));
    s.vm._vmgrupomedicos = true;
    s.vm._vmgrupoetnico = core::rtrim(e->text("codgen"));
    if (terms == Terms::Related) return;
    s.vm._vmservicio = commonest(t, "ups");
    s.vm._vmpersonal = codpsal;
    s.vm._vmfinanciador = commonest(t, "financia");
    s.vm._vmetnia = etnia;
}

// Opens the source under the chosen criteria and counts the rows it hands over. Setting up stays
// before the loop, so the time is that of the pass over the rows.
void Filter(benchmark::State& state) {
    Env& e = env();
    Terms terms = static_cast<Terms>(state.range(0));
    setCriteria(e.ctx, terms);
    reports::ReportSource src = reports::AbrirBD(e.ctx, kTable);
    size_t passed = 0;
    for (auto _ : state) {
        // Counting restarts in each iteration, so the counter "passed" reports one pass and not
        // their sum.
        passed = 0;
        src.forEach([&](const dbf::RowView&) { ++passed; });
        benchmark::DoNotOptimize(passed);
    }
    state.SetLabel(terms == Terms::Every     ? "every term present"
                   : terms == Terms::Related ? "the related terms: scope, category, group, physicians, ethnic group"
                                             : "start-up criteria: the period alone");
    state.counters["passed"] = static_cast<double>(passed);
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(kRows) * state.iterations(), benchmark::Counter::kIsRate);
}

// The yardstick: the engine's scan of the same table counting the year's discharges.
void EngineScan(benchmark::State& state) {
    Env& e = env();
    dbf::Table t = dbf::Table::open(e.path, dbf::Access::ReadOnly);
    const int fecegr = t.fieldIndex("fecegr");
    const bool typed = state.range(0) == 1;
    const dbf::Date from{2025, 1, 1}, to{2025, 12, 31};
    size_t counted = 0;
    for (auto _ : state) {
        counted = 0;
        if (typed) {
            t.forEach([&](const dbf::RowView& r) {
                dbf::Date d = r.date(fecegr);
                // Both ends of the period are included, and an empty date is left out before it is
                // compared.
                if (!d.empty() && d >= from && d <= to) ++counted;
            });
        } else {
            t.forEach([&](const dbf::RowView& r) {
                // Comparing the year alone is enough because the period is the whole calendar
                // year; another period would need the full date.
                if (r.raw(fecegr).substr(0, 4) == "2025") ++counted;
            });
        }
        benchmark::DoNotOptimize(counted);
    }
    state.SetLabel(typed ? "typed: date() of fecegr" : "stored bytes of fecegr");
    state.counters["passed"] = static_cast<double>(counted);
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(kRows) * state.iterations(), benchmark::Counter::kIsRate);
}

}  // namespace

// Argument 0 compares the stored bytes, 1 goes through date().
BENCHMARK(EngineScan)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Filter)->Arg(static_cast<int>(Terms::Every))->Arg(static_cast<int>(Terms::Related))
    ->Arg(static_cast<int>(Terms::StartUp))->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
