// Timing a whole report run beside the engine's parallel typed scan of the same table
// (and the one-thread scan of before), all in one benchmark run, so that the ratios sit
// beside the figure.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>

#include "core/scripted_dialogs.h"
#include "bench_root.h"
#include "dbf/table.h"
#include "reports/skeleton.h"

namespace bench {

// Runs the report in the benchmark's loop, its workbook removed after each run, with the
// parallel and the one-thread typed scans of the table over the period before each run,
// and sets the counters "x parallel scan" (the fastest run against the fastest parallel
// scan, so that a busy machine spoils neither), "x parallel scan cpu" (the same in the
// process's processor time, every thread's), "x one-thread scan" and "rows/s".
void timeReport(benchmark::State& state, core::ScriptedDialogs& ui, dbf::Table& table, const dbf::Date& from,
                const dbf::Date& to, const std::function<reports::ReportOutcome()>& run);

// The yardstick alone: the typed scan of the table over the period in the benchmark's
// loop, with the counters "passed" and "rows/s".
void timeTypedScan(benchmark::State& state, dbf::Table& table, const dbf::Date& from, const dbf::Date& to,
                   size_t (*scan)(dbf::Table&, const dbf::Date&, const dbf::Date&) = typedScan);

}  // namespace bench
