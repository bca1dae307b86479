#!/usr/bin/env python3
"""The table of one run of scripts/bench: each pass beside its yardstick of the same run.

Usage: bench_table.py RESULTS_DIR TABLE_FILE README

RESULTS_DIR holds one Google Benchmark JSON file per benchmark program (<program>.json,
repetitions included) and baseline.json / current.json, the quality control of the
baseline commit and of the tree taken in turns. Writes TABLE_FILE (markdown) and puts its
table into README between the lines <!-- measured:begin --> and <!-- measured:end -->.
A benchmark missing from the results leaves its row out and says so.
"""
import json
import os
import statistics
import sys

# What each row shows: the pass, its yardstick and the ratio. `ratio` is "time" (the
# pass's time over the yardstick's), a counter of the pass's own (computed in its loop,
# fastest against fastest), or "speedup" (the yardstick's time over the pass's).
ROWS = [
    # The engine.
    ("discharges of one year counted by service and sex, 1,000,000 rows: the typed parallel scan on 8 threads",
     ("engine_bench", "TypedScan/1000000/8/real_time"),
     ("the same query hand-written in C on 8 threads", "engine_bench", "CLoop8Threads/1000000/real_time"), "time", ""),
    ("the same at 3,000,000 rows",
     ("engine_bench", "TypedScan/3000000/8/real_time"),
     ("the C loop on 8 threads", "engine_bench", "CLoop8Threads/3000000/real_time"), "time", ""),
    ("the same query in SQLite over the 1,000,000 rows loaded into a table",
     ("engine_bench", "SqliteGroupBy"),
     ("the typed parallel scan on the threads it takes", "engine_bench", "TypedScan/1000000/0/real_time"), "time", ""),
    ("the one-thread scan of stored bytes, 1,000,000 rows",
     ("engine_bench", "OneThreadRawScan/1000000"),
     ("the typed parallel scan", "engine_bench", "TypedScan/1000000/0/real_time"), "time", ""),
    ("100,000 appends, one call per row",
     ("engine_bench", "Append100k/1/iterations:3"),
     ("the same rows in one batch", "engine_bench", "Append100k/0/iterations:3"), "time", ""),
    ("pack of the 1,000,000-row table with 10% deleted (new file, flushed, renamed)",
     ("engine_bench", "Pack1MTenPercentDeleted/iterations:3"),
     ("a flushed copy of the table", "maintenance_bench", "PlainCopy/flush:1"), "time", ""),
    # The workbook layer.
    ("workbook of 100,000 rows x 48 columns, streamed",
     ("workbook_bench", "BM_WorkbookRowWriter/100000/iterations:2"),
     ("libxlsxwriter writing the same cells", "workbook_bench", "BM_Libxlsxwriter/100000/iterations:2"), "time", ""),
    ("the same",
     ("workbook_bench", "BM_WorkbookRowWriter/100000/iterations:2"),
     ("libxlsxwriter in its constant-memory mode", "workbook_bench", "BM_LibxlsxwriterConstantMemory/100000/iterations:2"),
     "time", ""),
    # Registration.
    ("discharge finder's opening over 1,000,000 rows (`hegre`)",
     ("registration_bench", "FinderOpen/real_time"),
     ("the typed parallel scan of the same table (year, service, sex)", "registration_bench", "ScanOfTheSameTable/real_time"),
     "time", "within 2x"),
    ("emergency finder's opening over 1,000,000 rows (`heme`)",
     ("emergency_bench", "FinderOpen/1/real_time"),
     ("the typed parallel scan of the same table", "emergency_bench", "ScanOfTheSameTable/real_time"), "time", "within 2x"),
    ("the same at installation level \"1\" (the active establishment's rows)",
     ("emergency_bench", "FinderOpen/0/real_time"),
     ("the typed parallel scan of the same table", "emergency_bench", "ScanOfTheSameTable/real_time"), "time", ""),
    ("discharge form's duplicate key map over 1,000,000 rows, built on the parallel scan",
     ("registration_bench", "DuplicateKeyMapBuild/iterations:3/real_time"),
     ("the typed parallel scan of the same table", "registration_bench", "ScanOfTheSameTable/real_time"), "time", ""),
    ("emergency form's opening with its key map over 1,000,000 rows",
     ("emergency_bench", "FormOpen"),
     ("a plain read of the table", "emergency_bench", "PlainRead"), "time", ""),
    # Maintenance.
    ("duplicate clean-up of 1,000,000 discharges (backup + new table, both flushed)",
     ("maintenance_bench", "RevisionDischarges/iterations:5"),
     ("a flushed copy of the table", "maintenance_bench", "PlainCopy/flush:1"), "time", ""),
    # Reports.
    ("report source over 1,000,000 discharges, one thread: the record filter with every term present",
     ("reports_bench", "Filter/0"),
     ("the one-thread typed scan counting the year", "reports_bench", "EngineScan/1"), "time", ""),
    ("discharge morbidity `r_morb_dx` (set \"902\"), 1,000,000 discharges, workbook included",
     ("morbidity_bench", "MorbidityBySubCategory/1000000/real_time"),
     ("the parallel typed scan of the period", "morbidity_bench", "ParallelTypedScan/1000000/real_time"), "time", ""),
    ("the same at 3,000,000 discharges",
     ("morbidity_bench", "MorbidityBySubCategory/3000000/real_time"),
     ("the parallel typed scan", "morbidity_bench", "ParallelTypedScan/3000000/real_time"), "time", ""),
    ("monthly totals `r_tot_meses_t`, national scope, 1,000,000 discharges, workbook included",
     ("indicators_bench", "MonthlyTotalsNational/1000000/real_time"),
     ("the parallel typed scan of the same table", "indicators_bench", "ParallelTypedScan/1000000/real_time"),
     "x parallel scan", "within 1.5x"),
    ("maternal report `r_egr_partos`, national scope, the same discharges",
     ("indicators_bench", "MaternalNational/1000000/real_time"),
     ("the parallel typed scan", "indicators_bench", "ParallelTypedScan/1000000/real_time"), "x parallel scan", ""),
    ("immunisation `programa1`, directorate scope, 1,000,000 attentions, workbook included",
     ("outpatient_bench", "ImmunisationDirectorate/1000000"),
     ("the parallel typed scan of `qor`", "outpatient_bench", "EngineTypedScan/1000000"), "x parallel scan", "within 4x"),
    ("attentions `r_gene11` \"A\", directorate scope (four passes), the same attentions",
     ("outpatient_bench", "AttentionsByAgeDirectorate/1000000"),
     ("the parallel typed scan of `qor`", "outpatient_bench", "EngineTypedScan/1000000"), "x parallel scan", "within 3x"),
    # Exchange.
    ("monthly send of an establishment from 1,000,000 + 1,000,000 rows",
     ("exchange_bench", "Send/real_time"),
     ("the parallel typed scan of the month over both tables", "exchange_bench", "Scan/mode:2/real_time"), "time", ""),
    ("reception of a directorate's month into 1,000,000 + 1,000,000 rows, both rewritten and flushed",
     ("exchange_bench", "Receive/iterations:3/real_time"),
     ("one flushed copy of both tables", "exchange_bench", "FlushedCopy/iterations:3"), "time", ""),
    ("quality control of a month of 100,000 discharges (`CC_EGR` workbook)",
     ("quality_bench", "QualityMonth/100000/min_time:3.000/real_time"),
     ("the parallel typed scan of its rows with the .xls write of 30 columns", "quality_bench",
      "ScanAndXls/100000/1/min_time:3.000/real_time"), "time", ""),
    ("quality control of a month of 1,000,000 discharges",
     ("current", "QualityMonth/1000000/min_time:3.000/real_time"),
     ("the same by the program of commit e3e4368, run in turns with it", "baseline",
      "QualityMonth/1000000/min_time:3.000/real_time"), "speedup", "3x faster"),
    ("flat export of 100,000 discharges as `R_PLANO.xlsx` (77 columns, pivot table)",
     ("quality_bench", "FlatExport/100000/0/min_time:6.000/real_time"),
     ("the row writer's write of the same cells with the pivot table", "quality_bench",
      "StreamedWrite/100000/1/min_time:6.000/real_time"), "time", ""),
    ("flat export of 1,000,000 discharges as `R_PLANO.xlsx`",
     ("quality_bench", "FlatExportBesideDeflate/iterations:3/real_time"),
     ("zlib deflating its own sheet XML on 8 threads at the same level", "quality_bench",
      "FlatExportBesideDeflate/iterations:3/real_time"), "x 8-thread deflate", "within 2x"),
]


def load(folder):
    runs = {}
    for name in os.listdir(folder):
        if not name.endswith(".json"):
            continue
        program = name[:-len(".json")]
        with open(os.path.join(folder, name), encoding="utf-8") as f:
            text = f.read()
        if not text.strip():
            continue
        data = json.loads(text)
        for b in data.get("benchmarks", []):
            if b.get("run_type") != "iteration" or b.get("error_occurred"):
                continue
            runs.setdefault((program, b["run_name"]), []).append(b)
    return runs


def seconds(b):
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b["time_unit"]]
    return b["real_time"] * scale


def shown(s):
    if s >= 1:
        return f"{s:.2f} s"
    if s >= 1e-3:
        return f"{s * 1e3:.3g} ms"
    return f"{s * 1e6:.3g} µs"


def spread(values, show):
    lo, mid = min(values), statistics.median(values)
    return show(lo) if len(values) == 1 else f"{show(lo)} / {show(mid)}"


def ratio(x):
    return f"{x:.2f}x"


def table(runs):
    lines = ["| pass | figure (min / median) | yardstick in the same run | its figure | ratio (min / median) | goal |",
             "|---|---|---|---|---|---|"]
    missing = []
    for what, (program, name), (yardstick, yprogram, yname), kind, goal in ROWS:
        mine, theirs = runs.get((program, name)), runs.get((yprogram, yname))
        if not mine or not theirs:
            missing.append(what)
            continue
        t, y = [seconds(b) for b in mine], [seconds(b) for b in theirs]
        yfigure = spread(y, shown)
        if kind == "time":
            r = f"{ratio(min(t) / min(y))} / {ratio(statistics.median(t) / statistics.median(y))}"
        elif kind == "speedup":
            r = f"{ratio(min(y) / min(t))} / {ratio(statistics.median(y) / statistics.median(t))} faster"
        else:
            counted = [b[kind] for b in mine if kind in b]
            if not counted:
                missing.append(what)
                continue
            r = spread(counted, ratio) + " (fastest against fastest)"
            if kind == "x 8-thread deflate":
                yfigure = spread([b["8-thread deflate s"] for b in mine], shown)
        lines.append(f"| {what} | {spread(t, shown)} | {yardstick} | {yfigure} | {r} | {goal} |")
    return lines, missing


def main():
    folder, out, readme = sys.argv[1:4]
    runs = load(folder)
    lines, missing = table(runs)
    context = {}
    for name in sorted(os.listdir(folder)):
        if name.endswith(".json"):
            with open(os.path.join(folder, name), encoding="utf-8") as f:
                text = f.read()
            if text.strip():
                context = json.loads(text).get("context", context)
    head = [
        "<!-- Written by scripts/bench: edit the rows in scripts/bench_table.py, not here. -->",
        "",
        f"One run of `scripts/bench` on {context.get('date', '?')}: {context.get('num_cpus', '?')} cores, "
        f"load average at the start {', '.join(f'{x:.1f}' for x in context.get('load_avg', [])) or '?'}. "
        "Each figure is the least and the middle of three repetitions of the benchmark; each pass "
        "is measured beside its yardstick in the same run, and the ratio is the pass's over the "
        "yardstick's (a counter \"fastest against fastest\" is taken inside the pass's own loop, "
        "one of each in turn).",
        "",
    ]
    with open(out, "w", encoding="utf-8") as f:
        f.write("\n".join(head + lines) + "\n")
    if missing:
        print("Sin resultados para: " + "; ".join(missing), file=sys.stderr)
    with open(readme, encoding="utf-8") as f:
        text = f.read()
    begin, end = "<!-- measured:begin -->", "<!-- measured:end -->"
    if begin not in text or end not in text:
        print(f"{readme} no tiene las marcas {begin} / {end}", file=sys.stderr)
        return 1
    before, rest = text.split(begin, 1)
    _, after = rest.split(end, 1)
    with open(readme, "w", encoding="utf-8") as f:
        f.write(before + begin + "\n" + "\n".join(head[2:] + lines) + "\n" + end + after)
    return 0


if __name__ == "__main__":
    sys.exit(main())
