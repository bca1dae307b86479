// Writes a discharge-like sheet of 100,000 rows and 48 columns (codes from
// small catalogues, record numbers and names, numbers, dates) with the
// workbook layer's row writer and with libxlsxwriter, in its default and in
// its constant-memory mode. Run one benchmark per process under
// /usr/bin/time -v to compare peak memory (peak_rss_mb is process-wide).
#include <sys/resource.h>
#include <unistd.h>

#include <charconv>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include "workbook/workbook.h"

namespace {

// The four groups below add up to it: 30 + 4 + 10 + 4 = 48.
constexpr int kColumns = 48;
constexpr int kTextColumns = 30;    // catalogue codes, 50 values each
constexpr int kUniqueColumns = 4;   // record numbers and names, new per row
constexpr int kNumberColumns = 10;  // ages, stays, counts
// and 4 date columns

struct Row {
  // These point into the pool from makePool, which must outlive the row and must not grow while
  // the row is in use.
  const std::string* codes[kTextColumns];
  // Room for the longest prefix, "APELLIDO " with 9 characters, the digits of an int and the
  // closing zero byte.
  char unique[kUniqueColumns][32];
  std::size_t uniqueLen[kUniqueColumns];
  double numbers[kNumberColumns];
  workbook::Date dates[4];
};

// Lays out 50 consecutive codes per text column, 1500 in all. Entry 52 belongs to column 1 and is
// its number 2, so it reads "C1_15838" (2 * 7919).
std::vector<std::string> makePool() {
  std::vector<std::string> pool;
  for (int i = 0; i < kTextColumns * 50; ++i) pool.push_back("C" + std::to_string(i / 50) + "_" + std::to_string(i % 50 * 7919));
  return pool;
}

// Computes the row from its number alone, with no random source, so that the writers being
// compared receive the same cells.
void fill(Row& r, const std::vector<std::string>& pool, int row) {
  // Column c owns the pool entries from c * 50 on. Row 3 in column 2 takes (3 * 5 + 2) % 50 = 17,
  // entry 117. Where c + 3 shares a factor with 50 fewer codes come up: column 2 cycles through
  // 10.
  for (int c = 0; c < kTextColumns; ++c) r.codes[c] = &pool[static_cast<std::size_t>(c * 50 + (row * (c + 3) + c) % 50)];
  static const char* prefix[kUniqueColumns] = {"HC", "DNI", "NOMBRE ", "APELLIDO "};
  for (int c = 0; c < kUniqueColumns; ++c) {
    std::size_t n = std::strlen(prefix[c]);
    std::memcpy(r.unique[c], prefix[c], n);
    // The end given to to_chars is one byte short of the buffer, which keeps a place for the zero
    // byte written next. Row 7 in column 1 gives "DNI14".
    auto res = std::to_chars(r.unique[c] + n, r.unique[c] + sizeof r.unique[c] - 1, row * (c + 1));
    *res.ptr = '\0';
    r.uniqueLen[c] = static_cast<std::size_t>(res.ptr - r.unique[c]);
  }
  // Columns 0, 3, 6 and 9 carry a half, so whole and fractional numbers both occur: row 12 in
  // column 3 gives 120.5.
  for (int c = 0; c < kNumberColumns; ++c) r.numbers[c] = (row * (c + 7)) % 1000 + (c % 3 == 0 ? 0.5 : 0);
  // The day stays within 1 to 28, so it exists in whatever month it meets. Row 5, column 1 gives 9
  // July 2016.
  for (int c = 0; c < 4; ++c) r.dates[c] = workbook::Date{2010 + (row + c) % 10, 1 + (row + c) % 12, 1 + (row * 7 + c) % 28};
}

// Linux gives ru_maxrss in KiB, hence the division by 1024. It is a high-water mark that does not
// fall when memory is freed.
double peakRssMb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024.0;
}

// The process number in the name keeps benchmarks running in separate processes from writing to
// the same file.
std::filesystem::path outFile(const char* name) {
  return std::filesystem::temp_directory_path() / (std::string("workbook_bench_") + std::to_string(getpid()) + name);
}

// The time includes filling the rows and saving the file. Cells go in from left to right, and
// endRow closes the row, so the order of the four loops fixes the columns; writeXlsxwriter follows
// the same order.
void BM_WorkbookRowWriter(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  auto pool = makePool();
  auto file = outFile("_ours.xlsx");
  Row r{};
  for (auto _ : state) {
    workbook::Workbook wb;
    workbook::Sheet& s = wb.addSheet("Datos");
    workbook::RowWriter& w = s.rows();
    for (int row = 0; row < rows; ++row) {
      fill(r, pool, row);
      for (int c = 0; c < kTextColumns; ++c) w.text(*r.codes[c]);
      for (int c = 0; c < kUniqueColumns; ++c) w.text(std::string_view(r.unique[c], r.uniqueLen[c]));
      for (int c = 0; c < kNumberColumns; ++c) w.number(r.numbers[c]);
      for (int c = 0; c < 4; ++c) w.date(r.dates[c]);
      w.endRow();
    }
    wb.save(file);
  }
  state.counters["file_mb"] = std::filesystem::file_size(file) / 1048576.0;
  state.counters["peak_rss_mb"] = peakRssMb();
  std::filesystem::remove(file);
}

void writeXlsxwriter(benchmark::State& state, bool constantMemory) {
  const int rows = static_cast<int>(state.range(0));
  auto pool = makePool();
  auto file = outFile(constantMemory ? "_lxw_cm.xlsx" : "_lxw.xlsx");
  Row r{};
  for (auto _ : state) {
    lxw_workbook_options options = {};
    // In constant-memory mode libxlsxwriter flushes a row once a later one begins, so the rows
    // must be written in ascending order, as the loop below does.
    options.constant_memory = constantMemory ? LXW_TRUE : LXW_FALSE;
    lxw_workbook* wb = workbook_new_opt(file.c_str(), &options);
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Datos");
    // Without a date format the cells would show as plain serial numbers.
    lxw_format* date = workbook_add_format(wb);
    format_set_num_format(date, "dd/mm/yyyy");
    for (int row = 0; row < rows; ++row) {
      fill(r, pool, row);
      lxw_col_t col = 0;
      auto rr = static_cast<lxw_row_t>(row);
      for (int c = 0; c < kTextColumns; ++c) worksheet_write_string(ws, rr, col++, r.codes[c]->c_str(), nullptr);
      for (int c = 0; c < kUniqueColumns; ++c) worksheet_write_string(ws, rr, col++, r.unique[c], nullptr);
      for (int c = 0; c < kNumberColumns; ++c) worksheet_write_number(ws, rr, col++, r.numbers[c], nullptr);
      for (int c = 0; c < 4; ++c) {
        lxw_datetime dt = {r.dates[c].year, r.dates[c].month, r.dates[c].day, 0, 0, 0};
        worksheet_write_datetime(ws, rr, col++, &dt, date);
      }
    }
    // Closing writes the file and also frees the workbook with its sheet and format, so none of
    // them may be used afterwards.
    if (workbook_close(wb) != LXW_NO_ERROR) state.SkipWithError("libxlsxwriter failed");
  }
  state.counters["file_mb"] = std::filesystem::file_size(file) / 1048576.0;
  state.counters["peak_rss_mb"] = peakRssMb();
  std::filesystem::remove(file);
}

void BM_Libxlsxwriter(benchmark::State& state) { writeXlsxwriter(state, false); }
void BM_LibxlsxwriterConstantMemory(benchmark::State& state) { writeXlsxwriter(state, true); }

}  // namespace

BENCHMARK(BM_WorkbookRowWriter)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Libxlsxwriter)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_LibxlsxwriterConstantMemory)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(2);
// Twice the rows: the row writer's memory must stay flat but for new strings.
BENCHMARK(BM_WorkbookRowWriter)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
