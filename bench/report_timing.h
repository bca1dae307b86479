// Timing a whole report run beside the engine's typed scan of the same table, both in
// one benchmark run, so that the ratio sits beside the figure.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>

#include "core/scripted_dialogs.h"
#include "dbf/table.h"
#include "reports/skeleton.h"

namespace bench {

// Runs the report in the benchmark's loop, its workbook removed after each run, with a
// typed scan of the table over the period before each run, and sets the counters
// "x typed scan" (the fastest run against the fastest scan, so that a busy machine
// spoils neither), "x scan cpu" (the same in the thread's processor time) and "rows/s".
void timeReport(benchmark::State& state, core::ScriptedDialogs& ui, dbf::Table& table, const dbf::Date& from,
                const dbf::Date& to, const std::function<reports::ReportOutcome()>& run);

// The yardstick alone: the typed scan of the table over the period in the benchmark's
// loop, with the counters "passed" and "rows/s".
void timeTypedScan(benchmark::State& state, dbf::Table& table, const dbf::Date& from, const dbf::Date& to);

}  // namespace bench
