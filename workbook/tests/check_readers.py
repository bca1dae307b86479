"""Reads back, with openpyxl and through LibreOffice's csv export, what
readers_test.cc wrote, and compares it with what the input data says it
must hold. Prints "all checks passed" or the list of failures.

usage: check_readers.py DIR DATA_ROWS XLS_ROWS
"""
import csv
import datetime
import json
import os
import sys
import zipfile

import openpyxl

folder, data_rows, xls_rows = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
csvdir = os.path.join(folder, "csv")
failures = []


def check(cond, what):
    if not cond:
        failures.append(what)


def read_csv(name):
    path = os.path.join(csvdir, name)
    if not os.path.exists(path):
        failures.append(f"LibreOffice wrote no {name}: {sorted(os.listdir(csvdir))}")
        return []
    with open(path, newline="", encoding="utf-8") as f:
        return list(csv.reader(f))


def cell(rows, ref_row, ref_col):
    if ref_row - 1 < len(rows) and ref_col - 1 < len(rows[ref_row - 1]):
        return rows[ref_row - 1][ref_col - 1]
    return ""


def openpyxl_text(text):
    """openpyxl does not undo the _xHHHH_ escapes of control characters."""
    return "".join(f"_x{ord(c):04X}_" if ord(c) < 32 and c not in "\t\n" else c for c in text)


def shown_count(n):
    return "-" if n == 0 else f"{n:,}"


# ---- expected report rows: sorted by code ascending, then C descending ----
report = json.load(open(os.path.join(folder, "report_input.json"), encoding="utf-8"))["rows"]
expected = sorted(report, key=lambda r: (r["code"].lower(), -r["counts"][0]))

path = os.path.join(folder, "reporte.xlsx")
with zipfile.ZipFile(path) as z:
    types = z.read("[Content_Types].xml").decode()
    check("spreadsheetml.sheet.main+xml" in types and "template.main" not in types, "workbook content type")
wb = openpyxl.load_workbook(path)
check(not wb.template, "saved as a workbook, not a template")
check(wb.sheetnames == ["Hoja1", "Tabla dinámica", "RESUMEN", "Datos"], f"sheet order {wb.sheetnames}")
check(wb.active.title == "Hoja1", f"active sheet {wb.active.title}")

h = wb["Hoja1"]
for ref, value in [("A1", "MINISTERIO DE SALUD"), ("A4", "Morbilidad de Hospitalización según Sub-Categoría por Sexo"),
                   ("C5", "Periodo: 01/01/2016 al 31/03/2016"), ("B6", "Establecimiento :"),
                   ("C6", "0000006208 - HOSPITAL REGIONAL"), ("C7", "---> Todos los servicios"), ("M2", "03/07/2016"),
                   ("A3", "TITULO 1"), ("A10", "Código")]:
    check(h[ref].value == value, f"Hoja1!{ref} = {h[ref].value!r}, expected {value!r}")
check(h["P8"].value == 3.14159 and h["P8"].number_format == "0.00", "template cell P8 kept with its format")
check(h["E9"].value == "=SUM(C12:C100)", f"template formula E9 = {h['E9'].value!r}")
check(h["A4"].font.b and h["A4"].font.sz == 14, "template font of A4 kept")
merged = {str(m) for m in h.merged_cells.ranges}
check(merged == {"A1:E1", "A3:O3"}, f"merged ranges {merged}")
check(h["A3"].font.b and h["A3"].font.sz == 10 and h["A3"].alignment.horizontal == "center", "title format")

for i, row in enumerate(expected):
    r = 12 + i
    got = [h.cell(r, c).value for c in range(1, 16)]
    check(got[0] == row["code"] and got[1] == openpyxl_text(row["text"]),
          f"row {r}: {got[:2]} expected {row['code']}, {row['text']!r}")
    check(h.cell(r, 2).data_type == "s", f"row {r}: text stays text")
    check(got[2:12] == row["counts"], f"row {r} counts {got[2:12]} expected {row['counts']}")
    check(got[13] == f"=SUM(C{r}:L{r})", f"row {r} formula {got[13]!r}")
    check(got[14] == datetime.datetime(2016, 1, row["day"]), f"row {r} date {got[14]!r}")
    check(h.cell(r, 15).number_format == "dd/mm/yyyy", f"row {r} date format {h.cell(r, 15).number_format}")
    check(h.cell(r, 3).number_format == "_ * #,##0_ ;_ * -#,##0_ ;_ * -??_ ;_ @_ ", f"row {r} count format")
check(all(h.cell(12 + len(expected), c).value is None for c in range(1, 16)), "empty row after the data")

dims = h.column_dimensions
check(dims["A"].width == 15 and dims["B"].width == 60 and dims["C"].width == 6, "column widths")
check(dims["K"].hidden, "column K hidden by width 0")
a10, b10, o10, b20 = h["A10"], h["B10"], h["O10"], h["B20"]
check(a10.border.left.style == "medium" and a10.border.top.style == "medium" and a10.border.right.style == "thin",
      f"A10 borders {a10.border.left.style} {a10.border.top.style} {a10.border.right.style}")
check(o10.border.right.style == "medium" and b10.border.left.style == "thin", "heading inside lines")
check(b20.border.left.style == "thin" and b20.border.top.style is None, "body block: no inside horizontal lines")
check(a10.fill.fgColor.rgb == "FF00CCFF" and a10.font.color.rgb == "FF000000", f"heading fill {a10.fill.fgColor.rgb}")
check(a10.font.b and a10.alignment.horizontal == "center", "heading font")
check(wb["RESUMEN"]["F4"].value == 123.45, "RESUMEN!F4")

# ---- data sheet and pivot tables ----
def data_row(i):
    day = (i % 90)
    return ["E00" + str(i % 3), "1" if i % 2 else "2", (i * 7) % 90,
            datetime.datetime(2016, 1 + day // 31, 1 + day % 31 % 28), i * 0.25, f"Paciente ñ {i}"]

d = wb["Datos"]
check(d.max_row == data_rows + 1, f"Datos rows {d.max_row}")
for i in (0, 1, 2, data_rows // 2, data_rows - 1):
    got = [d.cell(i + 2, c).value for c in range(1, 7)]
    check(got == data_row(i), f"Datos row {i + 2}: {got} expected {data_row(i)}")
check(d["E3"].number_format == "#,##0.00", "money format from a style id")
check(d.column_dimensions["F"].width >= len("Paciente ñ 2499"), f"auto-fit width {d.column_dimensions['F'].width}")

sums = {}
for i in range(data_rows):
    row = data_row(i)
    sums[(row[1], row[0])] = sums.get((row[1], row[0]), 0) + row[2]

t = wb["Tabla dinámica"]
pivots = {p.name: p for p in t._pivots}
check(set(pivots) == {"MiTablaDinamica", "PorSexo"}, f"pivot tables {set(pivots)}")
if "MiTablaDinamica" in pivots:
    p = pivots["MiTablaDinamica"]
    src = p.cache.cacheSource.worksheetSource
    check((src.sheet, src.ref) == ("Datos", "A1:F3000"), f"pivot source {src.sheet}!{src.ref}")
    check([f.name for f in p.cache.cacheFields] == ["COD_EESS", "SEXO", "EDAD", "FECHA", "MONTO", "NOMBRE"], "cache fields")
    check(p.cache.refreshOnLoad, "refreshed on load")
    check(len(p.cache.records.r) == 2999, f"cache records {len(p.cache.records.r)}")
    check([(f.fld, f.subtotal) for f in p.dataFields] == [(0, "count")], "count data field")
    check(t["A3"].value == "Cuenta de COD_EESS" and t["A4"].value == data_rows, f"rendered count {t['A4'].value}")
if "PorSexo" in pivots:
    p = pivots["PorSexo"]
    check([f.x for f in p.rowFields] == [1] and [f.x for f in p.colFields] == [0], "row and column fields")
    items = p.cache.cacheFields[1].sharedItems
    check(items.count == 3, f"SEXO shared items {items.count}")  # "1", "2" and the blank rows
    header = [t.cell(4, c).value for c in range(4, 10)]
    check(header == ["SEXO", "E000", "E001", "E002", "(en blanco)", "Total general"], f"rendered header {header}")
    for r, sexo in ((5, "1"), (6, "2")):
        got = [t.cell(r, c).value for c in range(4, 10)]
        want = [sexo] + [sums[(sexo, e)] for e in ("E000", "E001", "E002")] + [None, sum(v for k, v in sums.items() if k[0] == sexo)]
        check(got == want, f"rendered row {got} expected {want}")

# ---- LibreOffice: formats as shown, formulas computed, pivots rebuilt ----
lo = read_csv("reporte-Hoja1.csv")
for i, row in enumerate(expected):
    r = 12 + i
    check(cell(lo, r, 1) == row["code"] and cell(lo, r, 2) == row["text"],
          f"LibreOffice row {r}: {cell(lo, r, 1)!r} {cell(lo, r, 2)!r}")
    shown = [cell(lo, r, c).strip() for c in range(3, 13)]
    check(shown == [shown_count(n) for n in row["counts"]], f"LibreOffice counts row {r}: {shown}")
    check(cell(lo, r, 14) == str(sum(row["counts"])), f"LibreOffice formula row {r}: {cell(lo, r, 14)!r}")
    check(cell(lo, r, 15) == f"{row['day']:02d}/01/2016", f"LibreOffice date row {r}: {cell(lo, r, 15)!r}")
# E9 lies in the count columns, so it took their format too.
check(cell(lo, 9, 5).strip() == shown_count(sum(r["counts"][0] for r in report)),
      f"LibreOffice template formula E9: {cell(lo, 9, 5)!r}")
check(cell(lo, 2, 13) == "03/07/2016" and cell(lo, 3, 1) == "TITULO 1", "LibreOffice header cells")

lo = read_csv("reporte-Tabla dinámica.csv")
flat = [c for row in lo for c in row]
# LibreOffice lays the tables out itself (its "Total Result" row is the proof it read them).
check("Total Result" in flat, "LibreOffice rebuilt the pivot tables")
count_at = [(r, c) for r, row in enumerate(lo) for c, v in enumerate(row) if v == "Cuenta de COD_EESS"]
check(count_at and lo[count_at[0][0] + 1][count_at[0][1]] == str(data_rows), "LibreOffice pivot count")
for r, row in enumerate(lo):
    if "SEXO" in row and "E000" in row:
        col = {name: k for k, name in enumerate(row)}
        got = {}
        for below in lo[r + 1:r + 3]:
            sexo = below[col["SEXO"]]
            got[sexo] = [below[col[e]] for e in ("E000", "E001", "E002")]
        want = {s: [str(sums[(s, e)]) for e in ("E000", "E001", "E002")] for s in ("1", "2")}
        check(got == want, f"LibreOffice pivot sums {got} expected {want}")
        break
else:
    failures.append(f"LibreOffice pivot by SEXO not found: {lo[:8]}")

lo = read_csv("reporte-Datos.csv")
check(len(lo) == data_rows + 1, f"LibreOffice Datos rows {len(lo)}")
if len(lo) > 10:
    check(lo[10][3] == data_row(9)[3].strftime("%d/%m/%Y") and lo[10][4] == "2.25", f"LibreOffice Datos row 11 {lo[10]}")

# ---- plain .xls: first row names, continued on a second sheet ----
def xls_row(i):
    return ["E" + str(1000 + i % 500), "" if i % 10 == 0 else str(i % 120),
            f"{1 + i % 28:02d}/{1 + i % 12:02d}/2015", "=SUMA(1)" if i % 1000 == 0 else f"obs ñ {i}"]

first = read_csv("CC_EGR201603-CC_EGR201603.csv")
second = read_csv("CC_EGR201603-CC_EGR201603 (2).csv")
names = ["eess", "edad", "f_ing", "obs", "alta"]
check(first[:1] == [names] and second[:1] == [names], f"xls headings {first[:1]} {second[:1]}")
check(len(first) == 65536 and len(second) == xls_rows - 65535 + 1, f"xls sheet rows {len(first)} {len(second)}")
rows = first[1:] + second[1:]
bad = [i for i, row in enumerate(rows) if row[:4] != xls_row(i) or row[4] not in (("1", "TRUE") if i % 2 == 0 else ("0", "FALSE"))]
check(not bad, f"xls rows differ, first at {bad[:1]}: {rows[bad[0]] if bad else ''} expected {xls_row(bad[0]) if bad else ''}")

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("all checks passed")
