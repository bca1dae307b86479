"""Reads back what exchange_quality_sample wrote with readers independent of ours:
the quality workbook through LibreOffice (converted to xlsx, then read by openpyxl),
the flat workbooks with openpyxl and after a LibreOffice round trip (which rebuilds
the pivot table from its source range), and the flat tables with dbfread and
python-dbf. Expected rows and descriptions are worked out here from the source tables.

Usage: read_quality_files.py <root>
"""
import datetime
import json
import os
import shutil
import subprocess
import sys

import dbf
import dbfread
import openpyxl

root = sys.argv[1]
expected = json.load(open(os.path.join(root, "expected.json"), encoding="utf-8"))
failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FALLA:", what)


def table(name):
    return list(dbfread.DBF(os.path.join(root, "Data", name + ".dbf"), encoding="cp1252"))


def text(v):
    return (v or "").rstrip() if isinstance(v, str) or v is None else v


def first_by(rows, *keys):
    """The first live row of each key, as the export's look-ups take it."""
    out = {}
    for r in rows:
        out.setdefault(tuple(text(r[k]) for k in keys), r)
    return out


lo_dir = os.path.join(root, "lo")
shutil.rmtree(lo_dir, ignore_errors=True)
os.makedirs(lo_dir)
sources = [os.path.join(root, "interfa", "egresos", "output", expected["workbook"]),
           os.path.join(root, "interfa", "egresos", "trama", "R_PLANO.xlsx"),
           os.path.join(root, "vacio.xlsx")]
shutil.copy(os.path.join(root, "interfa", "emergencia", "trama", "R_PLANO.xlsx"), os.path.join(root, "R_PLANO_EME.xlsx"))
sources.append(os.path.join(root, "R_PLANO_EME.xlsx"))
run = subprocess.run(["soffice", f"-env:UserInstallation=file://{lo_dir}/profile", "--headless", "--norestore",
                      "--convert-to", "xlsx", "--outdir", lo_dir] + sources, capture_output=True, text=True, timeout=240)
check(run.returncode == 0, f"LibreOffice: {run.stdout} {run.stderr}")

egresos = table("egresos")
april = [r for r in egresos if r["FECEGR"] and (r["FECEGR"].year, r["FECEGR"].month) == (2024, 4)]

# ---- The quality workbook -----------------------------------------------------------
path = os.path.join(lo_dir, expected["workbook"].replace(".xls", ".xlsx"))
if os.path.exists(path):
    ws = openpyxl.load_workbook(path).active
    rows = list(ws.iter_rows(values_only=True))
    check(list(rows[0]) == [h.upper() for h in expected["trabajo"]], f"CC_EGR encabezados {rows[0]}")
    body = rows[1:]
    check(len(body) == len(april) == expected["examined"], f"CC_EGR {len(body)} filas, {len(april)} del mes")
    observed = 0
    for got, src in zip(body, april):
        check(got[0] == src["RENIPRESS"].rstrip() and got[1] == src["NUMHC"].rstrip(), f"CC_EGR fila {got[:2]}")
        check(isinstance(got[4], (int, float)) and got[4] == src["EDAD"], f"CC_EGR edad {got[4]!r}")
        check(all(v is None or isinstance(v, str) for i, v in enumerate(got) if i != 4), f"CC_EGR texto {got}")
        check(got[6] == src["FECING"].strftime("%d-%m-%Y") and got[7] == src["FECEGR"].strftime("%d-%m-%Y"),
              f"CC_EGR fechas {got[6:8]}")
        check((got[8] or "") == src["CODDIAG1"].strip(), f"CC_EGR diag1 {got[8]!r}")
        flagged = bool(got[28]) or any(got[i] for i in range(9, 28, 2))
        check(got[29] == ("1" if flagged else "0"), f"CC_EGR estado {got[29]!r} con {got[28]!r}")
        observed += got[29] == "1"
        if got[1] == "QC-UPS":
            check(got[28] == ",ups" and got[29] == "1", f"QC-UPS {got[28]!r}")
        if got[1] == "QC-CIE":
            check(got[9] == "No existe en Tabla" and got[28] is None, f"QC-CIE {got[9]!r} {got[28]!r}")
    check(observed == expected["observed"], f"CC_EGR observados {observed}")
else:
    failures.append(f"LibreOffice no convirtió {expected['workbook']}")

# ---- The flat files -----------------------------------------------------------------
kab = first_by(table("kabmesta"), "ESTCESTS")
cie = first_by(table("cie10"), "CODIGO")
med = first_by(table("medicos"), "CODPSAL", "COD_2000")
col = first_by(table("colegios"), "COD_COL")
ups = first_by(table("ups"), "CODUPS")


def description(rows, key, field):
    r = rows.get(key)
    return text(r[field]) if r else ""


def flat_expectations(src, kind):
    code = text(src["CODPSAL"]).strip()
    want = {
        "cod_eess": text(src["RENIPRESS"]),
        "eess": description(kab, (text(src["RENIPRESS"]),), "ESTTDSCL"),
        "cat_eess": description(kab, (text(src["RENIPRESS"]),), "ESTCCAT"),
        "nro_hc": text(src["NUMHC"]),
        "medico": description(med, (text(src["CODPSAL"]), text(src["RENIPRESS"])), "NOMBRE"),
        "colegio_gprof": description(col, (code[-2:],), "DES_COL"),
        "ups": description(ups, (text(src["UPS"]),), "DESUPSESP"),
        "diag1_des": description(cie, (text(src["CODDIAG1"]),), "DESCRIP"),
        "cpt1_des": description(cie, (text(src["CODCPT1"]),), "DESCRIP"),
        "edad": src["EDAD"],
        "f_egreso": src["FECEGR"],
        "sexo": {"1": "MASCULINO", "2": "FEMENINO"}.get(text(src["SEXO"]), ""),
    }
    if kind == "eme":
        want["des_serv"] = description(ups, (text(src["UPS"]),), "DESUPS")
        want["obs_diag2_des"] = description(cie, (text(src["OCODDIAG2"]),), "DESCRIP")
        want["observ"] = {0: "NO", 1: "SI"}.get(src["OBSERV"], "")
    return want


def same(got, want):
    if isinstance(want, datetime.date) and isinstance(got, datetime.datetime):
        got = got.date()
    if want == "" and got is None:
        return True
    return got == want


for kind, folder, table_name, last in (("egr", "egresos", "egresos", "BY"), ("eme", "emergencia", "emergencias", "CR")):
    names = expected[kind + "_columns"]
    short = expected[kind + "_dbf"]
    source = [r for r in table(table_name)
              if r["FECEGR"] and datetime.date(2024, 4, 1) <= r["FECEGR"] <= datetime.date(2024, 4, 30)]
    n = expected["discharges" if kind == "egr" else "emergencies"]
    check(len(source) == n and n > 0, f"{kind}: {n} exportados, {len(source)} en el rango")
    wants = [flat_expectations(s, kind) for s in source]

    # The workbook as written.
    path = os.path.join(root, "interfa", folder, "trama", "R_PLANO.xlsx")
    wb = openpyxl.load_workbook(path)
    check(wb.sheetnames == ["R_PLANO", "Tabla dinámica"], f"{kind}: hojas {wb.sheetnames}")
    check(wb.active.title == "Tabla dinámica", f"{kind}: hoja activa {wb.active.title}")
    data = wb["R_PLANO"]
    rows = list(data.iter_rows(values_only=True))
    check(list(rows[0]) == names, f"{kind}: encabezados {rows[0][:5]}")
    check(len(rows) == n + 1, f"{kind}: {len(rows) - 1} filas en el libro")
    for got, want in zip(rows[1:], wants):
        cells = dict(zip(names, got))
        for k, v in want.items():
            check(same(cells[k], v), f"{kind} libro {k}: {cells[k]!r} en lugar de {v!r}")
    check(data.column_dimensions["B"].width and data.column_dimensions["B"].width > 10, f"{kind}: ancho de B")
    pivot_sheet = wb["Tabla dinámica"]
    pivots = {p.name: p for p in pivot_sheet._pivots}
    check(set(pivots) == {"MiTablaDinamica"}, f"{kind}: tablas dinámicas {set(pivots)}")
    if "MiTablaDinamica" in pivots:
        p = pivots["MiTablaDinamica"]
        src = p.cache.cacheSource.worksheetSource
        check((src.sheet, src.ref) == ("R_PLANO", f"A1:{last}{n + 1}"), f"{kind}: origen {src.sheet}!{src.ref}")
        check(p.cache.refreshOnLoad, f"{kind}: se actualiza al abrir")
        check([f.name for f in p.cache.cacheFields] == names, f"{kind}: campos de la caché")
        check([(f.fld, f.subtotal) for f in p.dataFields] == [(0, "count")], f"{kind}: cuenta de cod_eess")
        check(pivot_sheet["A4"].value == n, f"{kind}: cuenta mostrada {pivot_sheet['A4'].value}")

    # After LibreOffice has opened it: the pivot table rebuilt from the rows written.
    lo = os.path.join(lo_dir, "R_PLANO.xlsx" if kind == "egr" else "R_PLANO_EME.xlsx")
    if os.path.exists(lo):
        lwb = openpyxl.load_workbook(lo)
        lp = [p for p in lwb["Tabla dinámica"]._pivots]
        check(len(lp) == 1 and lp[0].name == "MiTablaDinamica", f"{kind}: LibreOffice tablas {[p.name for p in lp]}")
        if lp:
            check(len(lp[0].cache.records.r) == n, f"{kind}: LibreOffice lee {len(lp[0].cache.records.r)} registros")
            values = [v for row in lwb["Tabla dinámica"].iter_rows(values_only=True) for v in row if v is not None]
            check(n in values, f"{kind}: LibreOffice cuenta {values}")
        check(lwb["R_PLANO"].max_row == n + 1, f"{kind}: LibreOffice filas {lwb['R_PLANO'].max_row}")
    else:
        failures.append(f"LibreOffice no convirtió el libro de {kind}")

    # The table, by two readers.
    path = os.path.join(root, "interfa", folder, "trama", "R_PLANO.dbf")
    with open(path, "rb") as f:
        check(f.read(1)[0] == 0x03, f"{kind}: R_PLANO.dbf no es dBase III")
    t = dbfread.DBF(path, encoding="cp1252", char_decode_errors="strict")
    fields = [f.name for f in t.fields]
    check(fields == [s.upper() for s in short], f"{kind}: nombres {fields}")
    check(len(set(fields)) == len(fields) == len(names) and all(len(x) <= 10 for x in fields), f"{kind}: nombres")
    got = list(t)
    check(len(got) == n, f"{kind}: {len(got)} filas en la tabla")
    by_short = dict(zip(names, [s.upper() for s in short]))
    for g, want, xrow in zip(got, wants, rows[1:]):
        cells = dict(zip(names, xrow))
        for k, v in want.items():
            check(same(text(g[by_short[k]]), v), f"{kind} tabla {k}: {g[by_short[k]]!r} en lugar de {v!r}")
        for k in names:   # every column says what the workbook says
            a, b = text(g[by_short[k]]), cells[k]
            check(same(b, a) or (a == "" and b is None), f"{kind} tabla y libro {k}: {a!r} / {b!r}")
    other = dbf.Table(path, codepage="cp1252")
    other.open(dbf.READ_ONLY)
    check(len(other) == n, f"{kind}: python-dbf cuenta {len(other)}")
    other.close()

# ---- A range without records ---------------------------------------------------------
wb = openpyxl.load_workbook(os.path.join(root, "vacio.xlsx"))
rows = list(wb["R_PLANO"].iter_rows(values_only=True))
check(len(rows) == 1 and list(rows[0]) == expected["eme_columns"], f"vacío: {len(rows)} filas")
p = wb["Tabla dinámica"]._pivots[0]
check(p.cache.cacheSource.worksheetSource.ref == "A1:CR2", f"vacío: {p.cache.cacheSource.worksheetSource.ref}")
check(os.path.exists(os.path.join(lo_dir, "vacio.xlsx")), "LibreOffice no abrió el libro vacío")

if failures:
    print(f"{len(failures)} fallas")
    sys.exit(1)
print("all checks passed")
