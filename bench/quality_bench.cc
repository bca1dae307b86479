// The quality control of a month of 100,000 and of 1,000,000 discharges beside the
// engine's parallel typed scan of those rows with the .xls write of 30 columns per row; and the
// flat export of the same months as a workbook beside the workbook layer's streamed
// write of the same cells (100,000 rows) and beside zlib deflating the export's own sheet
// on 8 threads at the workbook layer's level (1,000,000 rows), and as a table.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_root.h"
#include "core/dates.h"
#include "core/scripted_dialogs.h"
#include "core/text.h"
#include "dbf/scan.h"
#include "dbf/table.h"
#include "exchange/flat_export.h"
#include "exchange/quality.h"
#include "tools/demo/builder.h"
#include "workbook/workbook.h"
#include "workbook/xls_writer.h"

namespace fs = std::filesystem;

namespace {

// Times the monthly quality control and the flat export against raw work of the same kind done by
// the engine, the workbook layer and zlib. Each benchmark gets its data from month(), which
// prepares one root per row count and keeps it for the whole process, so runs of one size share a
// context, its dialogs and the table on disk. The comparison holds because every discharge falls
// in April 2025: the Month constructor moves the dates there, and the period, the date range and
// the scan's own test all name that month. A change of month has to be made in all of these places
// together.
constexpr int kYear = 2025;
const dbf::Date kFrom{kYear, 4, 1}, kTo{kYear, 4, 30};

// A demo root whose `egresos` holds `rows` discharges, every one of April 2025: the
// generated rows with their dates moved into the month, the stay kept.
struct Month {
    // Declared before ctx, which is constructed with it: members are destroyed in reverse order,
    // so the dialogs outlive the context.
    core::ScriptedDialogs ui;
    std::unique_ptr<core::Context> ctx;
    size_t rows;

    explicit Month(size_t n) : rows(n) {
        const std::string dir = fs::path(bench::root()).parent_path().string() + "/qc-" + std::to_string(n);
        const std::string table = dir + "/Data/egresos.dbf";
        // The root is reused only when the marker exists and the table still holds n rows. The
        // marker's content is not read, only its presence.
        if (!fs::exists(dir + "/.month") || dbf::Table::open(table).recordCount() != n) {
            demo::buildDemoRoot(dir, demo::ExistingRoot::Replace);
            bench::copyFile(bench::discharges(n), table, false);
            dbf::Table t = dbf::Table::open(table, dbf::Access::Exclusive);
            const int fecing = t.fieldIndex("fecing"), fecegr = t.fieldIndex("fecegr"), stay = t.fieldIndex("totalest");
            std::vector<dbf::Field> fields = t.fields();
            // Inside this block the name means the raw record images and hides the member that
            // holds the count. The images are copied out first because the rebuild below replaces
            // the table they are read from.
            std::vector<std::string> rows;
            t.forEach([&](const dbf::RowView& r) { rows.emplace_back(r.data(), t.recordLength()); });
            t.rebuild(fields, [&](dbf::RowSink& sink) {
                for (size_t i = 0; i < rows.size(); ++i) {
                    std::string& row = rows[i];
                    // Discharge days cycle through 1 to 28: row 0 gets 1 April, row 27 gets 28
                    // April and row 28 gets 1 April again. The 29th and 30th do not occur.
                    const dbf::Date out{kYear, 4, static_cast<int>(1 + i % 28)};
                    // The stay is read from the image and counted back from the new discharge
                    // date, so the stored stay still agrees with both dates. A stay of 5 days with
                    // a discharge on 3 April gives an admission on 29 March, so admissions may
                    // fall before the month.
                    const long days = static_cast<long>(dbf::RowView(sink.schema(), row.data(), i).number(stay));
                    sink.encode(row.data(), fecegr, out);
                    sink.encode(row.data(), fecing, core::addDays(out, -days));
                    sink.putRaw(row);
                }
            });
            fs::create_directories(dir);
            // Written last, after the rebuild has returned, so a first build that stops halfway
            // leaves no marker and is done again on the next run.
            std::ofstream(dir + "/.month") << n;
        }
        // The exclusive handle on the table went out of scope with the block above, so the context
        // opens on a finished table that nothing here still holds.
        ctx = std::make_unique<core::Context>(core::Folders::fromRoot(dir), ui);
    }
};

// The benchmark library may call a benchmark function several times while it settles the iteration
// count; the static map makes the costly preparation happen once per size. The returned reference
// stays valid when other sizes are added, since each Month lives behind its own pointer.
Month& month(size_t n) {
    static std::map<size_t, std::unique_ptr<Month>> months;
    // Indexing inserts an empty pointer for a new size. If the constructor throws, the entry stays
    // empty and the next call tries again.
    auto& m = months[n];
    if (!m) m = std::make_unique<Month>(n);
    return *m;
}

const exchange::Period kApril{kYear, "04", "C:\\vak_app\\interfa\\egresos\\output\\",
                              "C:\\vak_app\\interfa\\emergencia\\output\\"};

void QualityMonth(benchmark::State& state) {
    Month& m = month(static_cast<size_t>(state.range(0)));
    exchange::QualityResult r;
    for (auto _ : state) {
        r = exchange::controlMonth(*m.ctx, kApril);
        if (!r.written) state.SkipWithError(r.message.c_str());
    }
    // The result is overwritten in each iteration, so these counters describe the last run and not
    // a sum.
    state.counters["examined"] = static_cast<double>(r.examined);
    state.counters["observed"] = static_cast<double>(r.observed);
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(m.rows * state.iterations()),
                                                  benchmark::Counter::kIsRate);
}

// The yardstick: every field the checks read, read by the engine's typed scan for each
// row of the month (in parallel, or on one thread), and 30 values of each row written to
// an .xls file in table order.
void ScanAndXls(benchmark::State& state) {
    Month& m = month(static_cast<size_t>(state.range(0)));
    // Handed to the scan as it is: 1 is the one-thread run, and 0, the other value registered
    // below, is the one labelled parallel.
    const unsigned threads = static_cast<unsigned>(state.range(1));
    // The order matters, because the cells below take these texts by position: 0 is renipress, 7
    // numhc, 8 doc_iden, 10 sexo, 11 tipoedad, and 18 to 27 are the four coddiag, the two cemorb
    // and the four codcpt. A column inserted in the middle shifts them.
    const char* read[] = {"renipress", "e_cdpto", "e_cprov", "e_cdist", "cod_disa", "cod_red", "cod_mred", "numhc",
                          "doc_iden", "etnia", "sexo", "tipoedad", "cdpto", "cprov", "cdist", "ups", "condicion",
                          "financia", "coddiag1", "coddiag2", "coddiag3", "coddiag4", "cemorb1", "cemorb2", "codcpt1",
                          "codcpt2", "codcpt3", "codcpt4", "estadio", "valor_t", "valor_n", "valor_m", "tratamien",
                          "prof_parto", "codpsal"};
    const std::string path = m.ctx->folders.temp + "scan.xls";
    size_t rows = 0;
    for (auto _ : state) {
        // Opening the table and resolving the columns happen inside the loop, so they count in the
        // measured time.
        dbf::Table t = dbf::Table::open(m.ctx->folders.data + "egresos.dbf", dbf::Access::ReadOnly);
        const dbf::Scan scan(t, {threads});
        std::vector<dbf::TextColumn> texts;
        for (const char* f : read) texts.push_back(scan.text(f));
        const dbf::DateColumn fecing = scan.date("fecing"), fecegr = scan.date("fecegr"), fecparto = scan.date("fecparto");
        const dbf::NumberColumn edad = scan.number("edad"), stay = scan.number("totalest"), vivos = scan.number("rnvivo"),
                                muertos = scan.number("rnmuerto");
        std::vector<std::string> names;
        for (const dbf::Field& f : exchange::trabajoFields()) names.push_back(f.name);
        workbook::XlsWriter out(path, names);
        // What one batch carries from the first callback, which reads and converts the rows, to
        // the second, which writes them to the file.
        struct Cells : dbf::RowBatch {
            std::vector<std::vector<workbook::Value>> rows;
            std::vector<std::string> values;
            size_t n = 0;
        };
        // Reset in each iteration, so that the counter shows the rows of one pass.
        rows = 0;
        scan.batches<Cells>(
            [&](Cells& b) {
                // Only the count is reset; the row vectors stay allocated, and a batch object that
                // is used again fills them anew without allocating each row.
                b.n = 0;
                b.values.resize(texts.size());
                for (size_t k = 0; k < b.size(); ++k) {
                    const dbf::Row r = b.row(k);
                    const dbf::Date d = fecegr.date(r);
                    if (d.year != kYear || d.month != 4) continue;
                    for (size_t i = 0; i < texts.size(); ++i) b.values[i] = texts[i].text(r);
                    const dbf::Date in = fecing.date(r);
                    // The four numbers are added into one cell so that each of them is really
                    // read. The delivery date goes into no cell, and DoNotOptimize keeps the
                    // compiler from dropping its read.
                    const double sum = edad.value(r) + stay.value(r) + vivos.value(r) + muertos.value(r);
                    benchmark::DoNotOptimize(fecparto.date(r));
                    if (b.rows.size() <= b.n) b.rows.emplace_back(names.size());
                    std::vector<workbook::Value>& cells = b.rows[b.n++];
                    cells[0] = b.values[0];
                    cells[1] = b.values[7];
                    cells[2] = b.values[8];
                    cells[3] = b.values[10];
                    cells[4] = sum;
                    cells[5] = b.values[11];
                    cells[6] = core::formatDate(in);
                    cells[7] = core::formatDate(d);
                    // Fills the even cells 8, 10 and so on up to 26 with texts 18 to 27. The odd
                    // cells from 9 to 27, and cell 28, keep the empty value they were created
                    // with.
                    for (int s = 0; s < 10; ++s) cells[8 + 2 * s] = b.values[18 + s];
                    cells[29] = std::string("0");
                }
            },
            [&](Cells& b) {
                // Stops at n and not at the vector's size, since rows beyond n may be left over
                // from an earlier, fuller batch.
                for (size_t i = 0; i < b.n; ++i) out.addRow(b.rows[i]);
                rows += b.n;
            });
        out.finish();
    }
    fs::remove(path);
    state.SetLabel(threads == 1 ? "one-thread scan" : "parallel scan");
    state.counters["rows"] = static_cast<double>(rows);
}

void FlatExport(benchmark::State& state) {
    Month& m = month(static_cast<size_t>(state.range(0)));
    const bool table = state.range(1) == 1;
    exchange::FlatResult r;
    for (auto _ : state) {
        r = exchange::exportFlat(*m.ctx, exchange::FlatKind::Discharges, kFrom, kTo, table);
        if (!r.written) state.SkipWithError(r.message.c_str());
    }
    state.SetLabel(table ? "R_PLANO.dbf" : "R_PLANO.xlsx");
    state.counters["rows"] = static_cast<double>(r.rows);
    // The size of the file the last iteration left on disk, in millions of bytes: 25,000,000 bytes
    // show as 25.
    state.counters["MB"] = static_cast<double>(fs::file_size(r.path)) / 1e6;
}

// The sheet part of a workbook, inflated into a file beside it.
std::string sheetXml(const std::string& book, const std::string& part, const std::string& to) {
    int error = 0;
    zip_t* z = zip_open(book.c_str(), ZIP_RDONLY, &error);
    if (!z) return {};
    zip_file_t* f = zip_fopen(z, part.c_str(), 0);
    std::FILE* out = std::fopen(to.c_str(), "wb");
    std::vector<char> buffer(1 << 20);
    bool ok = f && out;
    // Testing ok first keeps zip_fread from being called when either file failed to open. A return
    // of 0 is the end of the part, a negative one an error; that and a short write both clear ok
    // and end the loop.
    for (zip_int64_t n; ok && (n = zip_fread(f, buffer.data(), buffer.size())) != 0;)
        ok = n > 0 && std::fwrite(buffer.data(), 1, static_cast<size_t>(n), out) == static_cast<size_t>(n);
    if (f) zip_fclose(f);
    // Closing flushes what stdio still buffers, so a full disk may show only here.
    if (out && std::fclose(out) != 0) ok = false;
    // The archive was opened only for reading, so it is released without writing anything back.
    zip_discard(z);
    return ok ? to : std::string();
}

// zlib deflating a file at level 3 on 8 threads, a contiguous eighth each, into memory;
// the seconds it took and the deflated bytes.
std::pair<double, size_t> deflateOnEightThreads(const std::string& file) {
    const int fd = ::open(file.c_str(), O_RDONLY);
    struct stat st {};
    ::fstat(fd, &st);
    const size_t size = static_cast<size_t>(st.st_size);
    // A mapping outlives its descriptor, which is why the file can be closed straight away.
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED) return {0, 0};
    const auto* bytes = static_cast<const unsigned char*>(map);
    constexpr int kThreads = 8;
    // One slot per thread, sized beforehand: each thread adds only to its own element, so no lock
    // is needed.
    std::vector<size_t> out(kThreads);
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // Neighbouring parts share their bound, so nothing is skipped or read twice. With 100
            // bytes, thread 0 takes 0 to 12, thread 1 takes 12 to 25 and thread 7 takes 87 to 100,
            // the upper bound excluded.
            const size_t from = size * t / kThreads, to = size * (t + 1) / kThreads;
            z_stream z{};
            // The negative window size asks for raw deflate with no zlib header or checksum, the
            // form in which zip entries are stored.
            deflateInit2(&z, 3, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
            std::vector<unsigned char> buffer(1 << 20);
            z.next_in = const_cast<unsigned char*>(bytes + from);
            // zlib counts its input in 32 bits, so an eighth has to stay below 4 GiB.
            z.avail_in = static_cast<uInt>(to - from);
            int r;
            do {
                z.next_out = buffer.data();
                z.avail_out = static_cast<uInt>(buffer.size());
                // With Z_FINISH, deflate returns Z_OK while the output buffer fills up before the
                // stream is complete, and Z_STREAM_END when it is done. The same buffer is
                // overwritten each time, as only the byte count is wanted.
                r = deflate(&z, Z_FINISH);
                out[t] += buffer.size() - z.avail_out;
            } while (r == Z_OK);
            deflateEnd(&z);
        });
    for (std::thread& t : threads) t.join();
    // Taken after all the joins, so the slowest thread decides the time.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ::munmap(map, size);
    size_t deflated = 0;
    for (size_t n : out) deflated += n;
    return {seconds, deflated};
}

// The workbook export of a million discharges beside its yardstick, one of each in turn:
// zlib deflating the export's own sheet XML on 8 threads at the same level. The counter
// "x 8-thread deflate" is the fastest export against the fastest deflate.
void FlatExportBesideDeflate(benchmark::State& state) {
    Month& m = month(1000000);
    // An export outside the timed loop, needed to have a sheet for the yardstick to deflate.
    exchange::FlatResult r = exchange::exportFlat(*m.ctx, exchange::FlatKind::Discharges, kFrom, kTo, false);
    if (!r.written) {
        state.SkipWithError(r.message.c_str());
        return;
    }
    const std::string xml = sheetXml(r.path, "xl/worksheets/sheet1.xml", m.ctx->folders.temp + "sheet1.xml");
    if (xml.empty()) {
        state.SkipWithError("no se pudo leer la hoja del libro");
        return;
    }
    double fastest = 1e30, yardstick = 1e30;
    size_t deflated = 0;
    for (auto _ : state) {
        // The deflate runs with the benchmark's clock stopped, so the reported time is the
        // export's alone.
        state.PauseTiming();
        const auto [seconds, bytes] = deflateOnEightThreads(xml);
        yardstick = std::min(yardstick, seconds);
        deflated = bytes;
        state.ResumeTiming();
        // A clock of its own, because the benchmark library reports a mean over the iterations
        // while the ratio needs the fastest single run.
        const auto start = std::chrono::steady_clock::now();
        r = exchange::exportFlat(*m.ctx, exchange::FlatKind::Discharges, kFrom, kTo, false);
        fastest = std::min(fastest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!r.written) state.SkipWithError(r.message.c_str());
    }
    state.counters["rows"] = static_cast<double>(r.rows);
    state.counters["sheet MB"] = static_cast<double>(fs::file_size(xml)) / 1e6;
    state.counters["deflated MB"] = static_cast<double>(deflated) / 1e6;
    state.counters["8-thread deflate s"] = yardstick;
    // Above 1 the export is the slower one: 6 s against a deflate of 4 s gives 1.5.
    state.counters["x 8-thread deflate"] = fastest / yardstick;
    fs::remove(xml);
}

// The yardstick: the same cells, taken once from the export, written by the row writer.
void StreamedWrite(benchmark::State& state) {
    Month& m = month(static_cast<size_t>(state.range(0)));
    const bool pivot = state.range(1) == 1;
    // Collected before the loop, so reading the table and building the cells stay out of the
    // measured time.
    std::vector<std::vector<workbook::Value>> rows;
    exchange::flatRows(*m.ctx, exchange::FlatKind::Discharges, kFrom, kTo, [&](const std::vector<exchange::FlatCell>& c) {
        std::vector<workbook::Value> row(c.size());
        for (size_t i = 0; i < c.size(); ++i) {
            switch (c[i].type) {
            case exchange::FlatCell::Type::Empty: break;
            // Copied into a string of its own, because the rows are used long after the callback
            // has returned.
            case exchange::FlatCell::Type::Text: row[i] = std::string(c[i].text); break;
            case exchange::FlatCell::Type::Number: row[i] = c[i].number; break;
            case exchange::FlatCell::Type::Date: row[i] = workbook::Date{c[i].date.year, c[i].date.month, c[i].date.day}; break;
            }
        }
        rows.push_back(std::move(row));
    });
    const std::vector<std::string>& names = exchange::flatColumns(exchange::FlatKind::Discharges);
    // The record's own texts go into their cells, as the export writes them.
    std::vector<bool> own;
    // One flag per column in the order of the names, so it can be looked up with the same index as
    // the cells of a row.
    for (const std::string& n : names) own.push_back(n == "nro_hc" || n == "nombre" || n == "apellido" || n == "documento");
    const std::string path = m.ctx->folders.temp + "streamed.xlsx";
    for (auto _ : state) {
        workbook::Workbook book;
        workbook::Sheet& data = book.addSheet("R_PLANO");
        for (size_t c = 0; c < names.size(); ++c) data.setText(1, static_cast<std::uint32_t>(c + 1), names[c]);
        workbook::Sheet& other = book.addSheet("Tabla dinámica");
        if (pivot) {
            workbook::PivotLayout layout;
            layout.name = "MiTablaDinamica";
            layout.sourceSheet = "R_PLANO";
            // One row more than the data, for the header: 100,000 rows give A1:BY100001. The last
            // column letter is fixed here and does not follow the list of names.
            layout.sourceRange = "A1:BY" + std::to_string(rows.size() + 1);
            layout.targetSheet = "Tabla dinámica";
            layout.dataFields = {{"COD_EESS", workbook::Aggregate::Count, ""}};
            layout.keepRecords = false;
            book.addPivotTable(layout);
        }
        // Rows and columns count from 1; the header took row 1, so the data start at row 2.
        workbook::RowWriter& w = data.rows(2);
        for (const auto& row : rows) {
            for (size_t c = 0; c < row.size(); ++c) {
                const auto* text = std::get_if<std::string>(&row[c]);
                if (text && own[c]) w.inlineText(*text);
                else w.value(row[c]);
            }
            w.endRow();
        }
        data.autoFitColumns();
        other.autoFitColumns();
        book.save(path);
    }
    state.SetLabel(pivot ? "with the pivot table" : "cells only");
    state.counters["rows"] = static_cast<double>(rows.size());
    fs::remove(path);
}

}  // namespace

// Several iterations of the 100,000-row runs, so that a busy machine weighs less.
BENCHMARK(ScanAndXls)->Args({100000, 0})->Args({100000, 1})->MinTime(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(QualityMonth)->Arg(100000)->Arg(1000000)->MinTime(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(StreamedWrite)->Args({100000, 0})->Args({100000, 1})->MinTime(6)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FlatExport)->Args({100000, 0})->Args({100000, 1})->MinTime(6)->Unit(benchmark::kMillisecond)->UseRealTime();
// With three iterations, each side's fastest time is the best of three.
BENCHMARK(FlatExportBesideDeflate)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
