// The `hdx` list over a 20,000-row `cie10`: opening it (snapshot and the mode's list)
// and each "Buscar". Both must answer within one frame (16 ms).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "core/tables.h"
#include "lookups/lookup.h"

namespace {

// Times the opening of a lookup list and its searches over a generated catalogue. The catalogue is
// built on first use in a temporary folder, shared by all the benchmarks and deleted at exit; a
// fixed random seed gives the same rows in each run. Each benchmark takes a snapshot of the open
// table and builds a Lookup from it, either inside the timed loop or once before it, depending on
// whether opening is to be measured.
const char* kWords[] = {"TUBERCULOSIS", "INFECCION", "AGUDA", "CRONICA", "DEL", "DE", "LA", "PULMON", "RESPIRATORIA",
                        "NO", "ESPECIFICADA", "OTRAS", "FRACTURA", "HUESO", "TRAUMATISMO", "CABEZA", "DIABETES",
                        "MELLITUS", "SIN", "MENCION", "COMPLICACION", "PARTO", "UNICO", "ESPONTANEO", "TUMOR",
                        "MALIGNO", "BENIGNO", "INTESTINAL", "VIRAL", "BACTERIANA", "HERIDA", "ABIERTA", "MIEMBRO"};

// A data folder with a cie10 of 20,000 rows: mostly active diagnoses, some external
// causes and procedures, descriptions of 40 to 120 characters.
struct Catalogue {
    // Declared before tables, whose constructor needs the finished path.
    std::filesystem::path dir;
    core::TableSet tables;

    static std::string makeDir() {
        // mkdtemp creates the folder and replaces the six X's in place, so it needs the string's
        // own writable buffer.
        std::string t = (std::filesystem::temp_directory_path() / "vak-bench-XXXXXX").string();
        return std::string(::mkdtemp(t.data())) + "/";
    }

    Catalogue() : dir(makeDir()), tables(dir.string()) {
        dbf::Table t = dbf::Table::create(
            tables.pathOf("cie10"),
            {dbf::Field::character("codigo", 5), dbf::Field::character("descrip", 150), dbf::Field::character("tcie", 1),
             dbf::Field::character("estado", 1), dbf::Field::character("sexo", 1), dbf::Field::character("E_min", 3),
             dbf::Field::character("Te_min", 1), dbf::Field::character("E_max", 3), dbf::Field::character("Te_max", 1)});
        std::mt19937 rng(7);
        std::vector<dbf::Record> rows;
        for (int i = 0; i < 20000; ++i) {
            dbf::Record r = t.blankRecord();
            char code[8];
            // A letter for each thousand rows and three digits within it: row 12,345 becomes M345.
            // The codes run from A000 to T999 without repeats.
            std::snprintf(code, sizeof code, "%c%03d", 'A' + i / 1000 % 26, i % 1000);
            r["codigo"] = std::string(code);
            std::string d;
            // A target of 40 to 119 characters. Whole words are added until it is reached, so with
            // words of at most 12 letters the text ends at 131 or less, within the column's 150.
            size_t len = 40 + rng() % 80;
            while (d.size() < len) d += std::string(d.empty() ? "" : " ") + kWords[rng() % std::size(kWords)];
            r["descrip"] = d.substr(0, 150);
            // Of the ten values, 0 to 6 give type "1", 7 and 8 give "2" and 9 gives "3".
            int kind = rng() % 10;
            r["tcie"] = std::string(kind < 7 ? "1" : kind < 9 ? "2" : "3");
            // One value in twenty is zero and makes the row inactive.
            r["estado"] = std::string(rng() % 20 ? "A" : "I");
            rows.push_back(std::move(r));
        }
        t.appendAll(rows);
        // The writing handle is closed before the table set opens the same file.
        t.close();
        tables.opendbf("cie10");   // the entry form holds it open
    }
    ~Catalogue() {
        // The tables are closed before their folder is removed, and the error_code form keeps a
        // failed removal from throwing out of the destructor.
        tables.closeAll();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

Catalogue& catalogue() {
    static Catalogue c;
    return c;
}

lookups::Env discharge() {
    lookups::Env e;
    e.isEgresos = true;
    e.fromEntryForm = true;
    return e;
}

void BM_HdxOpen(benchmark::State& state) {
    Catalogue& c = catalogue();
    const lookups::Member& hdx = lookups::member("hdx");
    for (auto _ : state) {
        // Snapshot and list are built anew in each pass, and their destruction is timed as well.
        lookups::Lookup l(hdx, lookups::Snapshot::of(c.tables, "cie10", false), discharge());
        benchmark::DoNotOptimize(l.rowCount());
    }
}
BENCHMARK(BM_HdxOpen)->Unit(benchmark::kMillisecond);

void BM_HdxSearch(benchmark::State& state, const char* text) {
    Catalogue& c = catalogue();
    // Opened once, outside the timing, so the passes repeat a search on the same list, and the
    // first of them carries the work done only once.
    lookups::Lookup l(lookups::member("hdx"), lookups::Snapshot::of(c.tables, "cie10", false), discharge());
    for (auto _ : state) {
        l.search(text);
        benchmark::DoNotOptimize(l.rowCount());
    }
    // How many rows the search left, which tells a quick search from one that found little.
    state.counters["rows"] = static_cast<double>(l.rowCount());
}
BENCHMARK_CAPTURE(BM_HdxSearch, word, "TUBERCULOSIS")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HdxSearch, short_text, "A0")->Unit(benchmark::kMillisecond);
// No generated word contains this text and the codes have only four characters, so nothing can
// match.
BENCHMARK_CAPTURE(BM_HdxSearch, no_match, "XQXQXQXQXQXQ")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HdxSearch, empty, "")->Unit(benchmark::kMillisecond);

// The first "Buscar" after opening also evaluates the search list's condition.
void BM_HdxOpenAndFirstSearch(benchmark::State& state) {
    Catalogue& c = catalogue();
    const lookups::Member& hdx = lookups::member("hdx");
    for (auto _ : state) {
        lookups::Lookup l(hdx, lookups::Snapshot::of(c.tables, "cie10", false), discharge());
        l.search("TUBERCULOSIS");
        benchmark::DoNotOptimize(l.rowCount());
    }
}
BENCHMARK(BM_HdxOpenAndFirstSearch)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
