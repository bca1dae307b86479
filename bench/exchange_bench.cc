// The monthly send of an establishment from tables of 1,000,000 discharges and
// 1,000,000 emergency attentions, beside the engine's parallel typed scan of the same
// tables for the same month (and the one-thread scans through the typed API and on raw
// bytes); and a directorate's month (100
// establishments, 30,000 discharges, 100,000 attentions) received into tables of that
// size, beside one flushed copy of those tables.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "bench/bench_root.h"
#include "core/scripted_dialogs.h"
#include "core/text.h"
#include "dbf/scan.h"
#include "dbf/table.h"
#include "exchange/exchange_file.h"
#include "exchange/reception.h"
#include "exchange/send.h"
#include "shell/scope.h"
#include "tools/demo/builder.h"

namespace fs = std::filesystem;

namespace {

// Times the exchange of one month, April 2025, in both directions between an establishment and its
// directorate. Two demo installations are built once beside the bench root and kept: the sending
// one reads the big tables through hard links, while the receiving one gets fresh copies before
// each pass because reception changes them. The files to receive are cut from the same big tables,
// with their rows given new establishments and dates. Scan and FlushedCopy time the bare reading
// and copying to set beside Send and Receive.
constexpr size_t kRows = 1000000;
constexpr int kYear = 2025;
const char* const kMonth = "04";
// Spread evenly, these give each establishment 300 discharges and 1,000 attentions.
constexpr size_t kEstablishments = 100, kDischarges = 30000, kEmergencies = 100000;

// side is "output" for a send and "input" for a reception, and picks that subfolder for both kinds
// of file. These paths end in a backslash, unlike the routes written to config.dbf.
exchange::Period period(const char* side) {
    return {kYear, kMonth, std::string("C:\\vak_app\\interfa\\egresos\\") + side + "\\",
            std::string("C:\\vak_app\\interfa\\emergencia\\") + side + "\\"};
}

// A demo root of its own, configured once, beside the bench root.
std::string workRoot(const std::string& name, const std::vector<std::pair<const char*, const char*>>& config) {
    std::string dir = fs::path(bench::root()).parent_path().string() + "/" + name;
    // A root that already has this table is taken as finished, so the configuration row is not
    // appended a second time.
    if (fs::exists(dir + "/Data/kabmesta.dbf")) return dir;
    demo::buildDemoRoot(dir);
    dbf::Table t = dbf::Table::open(dir + "/Data/config.dbf");
    dbf::Record r = t.blankRecord();
    // The fields particular to the caller come first; the year, the state and the four routes are
    // the same for both installations.
    for (const auto& [k, v] : config) r[k] = v;
    r["cf_periodo"] = kYear;
    r["cf_estado"] = "1";
    for (auto [k, v] : {std::pair{"cf_rutaine", "input"}, {"cf_rutasae", "output"}})
        r[k] = std::string("C:\\vak_app\\interfa\\egresos\\") + v;
    for (auto [k, v] : {std::pair{"cf_rutain", "input"}, {"cf_rutasa", "output"}})
        r[k] = std::string("C:\\vak_app\\interfa\\emergencia\\") + v;
    t.append(r);
    return dir;
}

struct Installation {
    // Must stay declared before ctx, which is constructed with it: members are built in order of
    // declaration and destroyed in reverse.
    core::ScriptedDialogs ui;
    core::Context ctx;
    explicit Installation(const std::string& root) : ctx(core::Folders::fromRoot(root), ui) { shell::miAmbito(ctx); }
    // The folder already ends in a separator, so the name is joined straight on.
    std::string table(const char* name) const { return ctx.folders.data + name + ".dbf"; }
};

// ---- The send -------------------------------------------------------------------------

Installation& sender() {
    // Built on the first call and shared by Send and Scan, so neither times the preparation.
    static Installation in(workRoot("exch-send", {{"cf_ambito", "1"}, {"cf_disa", "23"}, {"cf_red", "01"},
                                                  {"cf_micro", "01"}, {"cf_estab", "0000006213"}}));
    // The send only reads them: links to the generated tables, which every scan here reads too.
    static bool linked = [] {
        // A link that already leads to the current table is kept. One left from a table since
        // replaced fails the equivalent test and is made anew, after a remove because
        // create_hard_link does not overwrite. Linked names share their content, so a write
        // through this installation would change the bench tables too.
        for (const auto& [from, to] : {std::pair{bench::discharges(kRows), in.table("egresos")},
                                       std::pair{bench::emergencies(kRows), in.table("emergencias")}})
            if (!fs::exists(to) || !fs::equivalent(from, to)) {
                fs::remove(to);
                fs::create_hard_link(from, to);
            }
        return true;
    }();
    (void)linked;
    return in;
}

void Send(benchmark::State& state) {
    Installation& in = sender();
    size_t rows = 0;
    for (auto _ : state) {
        exchange::SendResult r = exchange::sendMonth(in.ctx, period("output"));
        if (!r.sent) state.SkipWithError(r.message.c_str());
        // Entries 0 and 2 hold the row counts added up here, so this depends on the order in which
        // sendMonth lists its files.
        rows = r.files[0].rows + r.files[2].rows;
    }
    state.counters["sent"] = static_cast<double>(rows);
    // The rate is over the two million rows of both tables, not the few that are sent, which makes
    // it comparable with Scan.
    state.counters["rows/s"] = benchmark::Counter(2.0 * kRows * state.iterations(), benchmark::Counter::kIsRate);
}

// The same month of the same establishment counted over both tables: by the engine's
// parallel typed scan (dbf::Scan, mode 2), and on one thread through the typed API
// (mode 1) or on raw bytes (mode 0).
void Scan(benchmark::State& state) {
    Installation& in = sender();
    const int mode = static_cast<int>(state.range(0));
    size_t rows = 0;
    for (auto _ : state) {
        // Cleared in each pass, so the counter shows the matches of one pass over both tables.
        rows = 0;
        for (const char* name : {"egresos", "emergencias"}) {
            dbf::Table t = dbf::Table::open(in.table(name), dbf::Access::ReadOnly);
            const int fecegr = t.fieldIndex("fecegr"), estab = t.fieldIndex("renipress");
            if (mode == 2) {
                const dbf::Scan scan(t);
                const dbf::DateColumn date = scan.date("fecegr");
                const dbf::TextColumn renipress = scan.text("renipress");
                // The code is prepared once, before the scan, so that each row needs only a
                // comparison.
                const dbf::TextColumn::Code code = renipress.code("0000006213");
                // The callback adds to the n it is handed and to nothing outside, so the workers
                // share no counter; each returns these partial counts, and the loop adds them up.
                for (size_t n : scan.each<size_t>([&](size_t& n, const dbf::Row& r) {
                         // The bounds are year, month and day as one number: 2025 * 10000 + 401 is
                         // 20250401, and the other is 20250430.
                         n += date.within(r, kYear * 10000 + 401, kYear * 10000 + 430) && renipress.is(r, code);
                     }))
                    rows += n;
            } else if (mode == 1) {
                t.forEach([&](const dbf::RowView& r) {
                    dbf::Date d = r.date(fecegr);
                    // Character columns are padded with spaces, so the code is trimmed before it
                    // is compared.
                    if (d.year == kYear && d.month == 4 && core::rtrim(r.text(estab)) == "0000006213") ++rows;
                });
            } else {
                t.forEach([&](const dbf::RowView& r) {
                    // The first six characters of a stored date are year and month, so the test
                    // needs no conversion.
                    if (r.raw(fecegr).substr(0, 6) == "202504" && core::rtrimView(r.raw(estab)) == "0000006213") ++rows;
                });
            }
        }
    }
    state.SetLabel(mode == 2 ? "parallel typed scan" : mode == 1 ? "one thread, typed API (date, text)" : "one thread, raw bytes");
    state.counters["counted"] = static_cast<double>(rows);
    state.counters["rows/s"] = benchmark::Counter(2.0 * kRows * state.iterations(), benchmark::Counter::kIsRate);
}

// ---- The reception --------------------------------------------------------------------

// A directorate of 100 more establishments in five networks of four micro-networks each.
std::vector<std::string> addEstablishments(const std::string& data) {
    std::vector<std::string> codes;
    for (size_t i = 0; i < kEstablishments; ++i) {
        char c[16];
        // Ten characters with the ordinal in the last five: i = 0 gives 0000900001 and i = 99
        // gives 0000900100. unitFiles reads the ordinal back from that place.
        std::snprintf(c, sizeof c, "00009%05zu", i + 1);
        codes.push_back(c);
    }
    dbf::Table k = dbf::Table::open(data + "kabmesta.dbf");
    bool present = false;
    // Only the first code is looked for; finding it stands for the whole set, and nothing is
    // appended again.
    k.forEach([&](const dbf::RowView& r) { present = present || core::rtrim(r.text(0)) == codes[0]; });
    if (present) return codes;
    for (size_t i = 0; i < codes.size(); ++i) {
        dbf::Record r = k.blankRecord();
        r["estcests"] = codes[i];
        r["esttdscl"] = "CENTRO DE SALUD " + std::to_string(i + 1);
        r["estccat"] = i % 10 == 0 ? "II-1" : "I-3";
        r["estcdisa"] = "23";
        // Twenty establishments to a network, "04" to "08", and five to a micro-network, "01" to
        // "04". For i = 29, 29 / 20 = 1 gives network "05", and 29 / 5 % 4 = 1 gives micro-network
        // "02".
        r["estcred"] = std::string("0") + static_cast<char>('4' + i / 20);
        r["estcmicred"] = std::string("0") + static_cast<char>('1' + i / 5 % 4);
        k.append(r);
    }
    return codes;
}

// The networks' files of the month, made once from rows of the big tables given to the
// new establishments and the month.
std::string unitFiles(const std::string& root, const std::vector<std::string>& codes) {
    const std::string dir = root + "/files/";
    // This is the last file the loops below write, so finding it means the others were made before
    // it. It has to change along with the loops, the year or the month.
    if (fs::exists(dir + "2308_EM_202504.dbf")) return dir;
    fs::create_directories(dir);
    for (auto [name, source, count] : {std::tuple{"egresos", bench::discharges(kRows), kDischarges},
                                       std::tuple{"emergencias", bench::emergencies(kRows), kEmergencies}}) {
        dbf::Table src = dbf::Table::open(source, dbf::Access::ReadOnly);
        std::vector<dbf::Field> fields = src.fields();
        // The offsets describe the source's records, so they are cleared before the fields are
        // used to create another table.
        for (dbf::Field& f : fields) f.offset = 0;
        const std::string scratch = root + "/Temp/" + std::string(name) + "_mes.dbf";
        dbf::Table month = dbf::Table::create(scratch, fields);
        std::vector<dbf::Record> rows;
        src.scan([&](const dbf::RowView& r) {
            dbf::Record rec = r.record();
            // Taken before the push, so it counts from 0. Row 129 goes to codes[29], that is
            // 0000900030, on day 1 + 129 % 28 = 18; days stay between 1 and 28.
            const size_t i = rows.size();
            rec["renipress"] = codes[i % codes.size()];
            rec["fecegr"] = dbf::Date{kYear, 4, static_cast<int>(1 + i % 28)};
            rows.push_back(std::move(rec));
            return rows.size() < count;
        });
        month.appendAll(rows);
        const exchange::Kind kind = std::string(name) == "egresos" ? exchange::Kind::Discharges : exchange::Kind::Emergencies;
        for (char net = '4'; net <= '8'; ++net) {
            // Units 2304 to 2308, one file of each kind per network, which makes ten files.
            const std::string unit = std::string("230") + net;
            exchange::writeExchangeFile(month, dir + exchange::exchangeFileName(unit, kind, kYear, kMonth),
                                        [&, net](const dbf::RowView& r) {
                                            std::string c = core::rtrim(r.text(0));
                                            // Undoes the numbering of addEstablishments:
                                            // 0000900030 gives "00030", then 29, and 29 / 20 = 1
                                            // puts the row in network '5'. The division must match
                                            // the one that sets estcred, or rows would travel in
                                            // another network's file. Column 0 has to be the
                                            // establishment code.
                                            size_t i = std::stoul(c.substr(5)) - 1;
                                            return static_cast<char>('4' + i / 20) == net;
                                        });
        }
    }
    return dir;
}

void Receive(benchmark::State& state) {
    const std::string root = workRoot("exch-recv", {{"cf_ambito", "4"}, {"cf_disa", "23"}});
    Installation in(root);
    // The establishments are entered in the master table before the files are made and before any
    // reception runs.
    const std::string files = unitFiles(root, addEstablishments(in.ctx.folders.data));
    const std::string egresos = bench::discharges(kRows), emergencias = bench::emergencies(kRows);
    exchange::ReceptionResult r;
    for (auto _ : state) {
        state.PauseTiming();
        // Real copies, not links as in sender, since the reception writes to these tables and must
        // find them at their first size in each pass.
        bench::copyFile(egresos, in.table("egresos"), true);
        bench::copyFile(emergencias, in.table("emergencias"), true);
        for (const auto& e : fs::directory_iterator(files)) {
            const std::string name = e.path().filename().string();
            // The kind is told from the file name: "_EM_" marks emergencies, and whatever lacks it
            // goes to the discharges folder.
            const std::string folder = name.find("_EM_") != std::string::npos ? "emergencia" : "egresos";
            fs::copy_file(e.path(), root + "/interfa/" + folder + "/input/" + name, fs::copy_options::overwrite_existing);
        }
        state.ResumeTiming();
        r = exchange::receiveMonth(in.ctx, period("input"));
        if (!r.received) state.SkipWithError(r.message.c_str());
    }
    state.counters["discharges"] = static_cast<double>(r.discharges);
    state.counters["emergencies"] = static_cast<double>(r.emergencies);
    state.counters["months"] = static_cast<double>(r.establishmentMonths);
}

// One flushed copy of the two tables the reception rewrites.
void FlushedCopy(benchmark::State& state) {
    // The same root as Receive, so that both write to the same place on disk.
    const std::string root = workRoot("exch-recv", {{"cf_ambito", "4"}, {"cf_disa", "23"}});
    const std::string egresos = bench::discharges(kRows), emergencias = bench::emergencies(kRows);
    for (auto _ : state) {
        bench::copyFile(egresos, root + "/Temp/copia_egresos.dbf", true);
        bench::copyFile(emergencias, root + "/Temp/copia_emergencias.dbf", true);
    }
    fs::remove(root + "/Temp/copia_egresos.dbf");
    fs::remove(root + "/Temp/copia_emergencias.dbf");
    state.SetBytesProcessed(static_cast<int64_t>(fs::file_size(egresos) + fs::file_size(emergencias)) * state.iterations());
}

}  // namespace

// Modes run from the parallel scan down to raw bytes, timed by the wall clock because the main
// thread's CPU time would leave out the workers.
BENCHMARK(Scan)->Arg(2)->Arg(1)->Arg(0)->ArgName("mode")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Send)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FlushedCopy)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Receive)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

BENCHMARK_MAIN();
