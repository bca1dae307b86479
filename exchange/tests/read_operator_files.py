"""Runs the operator scripts with the vak_script command as an operator does (inside the
root folder) and reads what they wrote with readers independent of ours: dbfread for the
tables, LibreOffice for the workbooks, plain Python for the text file.

Usage: read_operator_files.py <vak_script> <trama_sample> <root> <soffice_csv>
"""
import csv
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile

import dbfread

script, sample, root, soffice_csv = sys.argv[1:5]
data = os.path.join(root, "Data")
trama = os.path.join(root, "interfa", "egresos", "trama")
failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FALLA:", what)


def run(*args, cwd=root):
    return subprocess.run([script, *args], cwd=cwd, capture_output=True, text=True)


def table(path):
    return dbfread.DBF(path, encoding="cp1252", char_decode_errors="strict")


def norm(v):
    if isinstance(v, str):
        return v.rstrip()
    return v


def sha(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def sheet(xls, outdir):
    """The first sheet of a workbook as LibreOffice reads it."""
    # The tests' one way of starting soffice: it takes turns with the others.
    subprocess.run([soffice_csv, "csv:Text - txt - csv (StarCalc):44,34,76,1", outdir, xls], check=True)
    name = os.path.splitext(os.path.basename(xls))[0] + ".csv"
    with open(os.path.join(outdir, name), newline="", encoding="utf-8") as f:
        return list(csv.reader(f))


# The command itself: help, an unknown name, a missing input, a folder that is no root.
r = run("--help")
check(r.returncode == 0 and "Uso: vak_script" in r.stdout, f"--help: {r.returncode} {r.stdout!r}")
r = run("no_existe")
check(r.returncode == 2 and "no existe el script" in r.stderr, f"nombre desconocido: {r.returncode} {r.stderr!r}")
r = run("r_tra_rev")
check(r.returncode == 1 and "No existe el archivo t_x4.dbf" in r.stderr, f"r_tra_rev sin t_x4: {r.stderr!r}")
empty = tempfile.mkdtemp()
r = run("r_plano", cwd=empty)
check(r.returncode == 1 and "no se encuentra la carpeta de datos" in r.stderr, f"sin Data: {r.stderr!r}")
os.rmdir(empty)

before = sha(os.path.join(data, "egresos.dbf"))
for name in ["_migra_egr", "_migra_eme", "r_trama", "r_tra_rev", "r_plano"]:
    r = run(name)
    check(r.returncode == 0, f"{name}: código {r.returncode}: {r.stderr}")
    check(r.stdout.strip() != "", f"{name}: no dijo nada")
check(sha(os.path.join(data, "egresos.dbf")) == before, "r_trama cambió egresos.dbf")

# The migrated import tables and their dBase III copies.
for imp, ok, columns in [("egresos_imp.dbf", "egresos_OK.dbf", 48), ("emergencias_imp.dbf", "EMERGENCIAS_OK.dbf", 57)]:
    path = os.path.join(data, ok)
    with open(path, "rb") as f:
        check(f.read(1)[0] == 0x03, f"{ok}: no es dBase III")
    copy, source = table(path), table(os.path.join(data, imp))
    check(len(copy.fields) == columns, f"{ok}: {len(copy.fields)} columnas")
    check([f.name for f in copy.fields] == [f.name for f in source.fields], f"{ok}: columnas distintas")
    got, want = list(copy), list(source)
    check(len(got) > 0 and len(got) == len(want), f"{ok}: {len(got)} filas, se esperaban {len(want)}")
    for g, w in zip(got, want):
        for k in w:
            if k == "FECHAREG":
                check(g[k][:10] == w[k].strftime("%d-%m-%Y"), f"{ok}: FECHAREG {g[k]!r}")
            else:
                check(norm(g[k]) == norm(w[k]), f"{ok}: {k} {g[k]!r} en lugar de {w[k]!r}")
migrated = list(table(os.path.join(data, "egresos_imp.dbf")))
check(all(m["ESTADO"] == 4 and m["ETNIA"].rstrip() == "80" for m in migrated), "egresos_imp: estado o etnia")
check(any(m["CODCPT2"].rstrip() == "Z380" and m["CODDIAG2"].rstrip() == "" for m in migrated), "egresos_imp: Z380")
check(not any(m["UPS"].rstrip() in ("21", "22", "24") for m in migrated), "egresos_imp: servicios sin cambiar")

# The outpatient text file: 31 fields closed by "|", CR LF, one line per row of t_x4.
with open(os.path.join(trama, "00000000_2016_04_QOR1.txt"), "rb") as f:
    raw = f.read()
text = raw.decode("cp1252")
lines = text.split("\r\n")
check(lines[-1] == "", "el archivo no termina en CR LF")
lines = lines[:-1]
x4 = list(table(os.path.join(trama, "t_x4.dbf")))
check(len(lines) > 0 and len(lines) == len(x4), f"{len(lines)} líneas, t_x4 tiene {len(x4)}")
check("\n" not in text.replace("\r\n", ""), "un LF suelto")
for line, row in zip(lines, x4):
    fields = line.split("|")
    check(len(fields) == 32 and fields[-1] == "", f"línea con {len(fields) - 1} campos: {line!r}")
    check([fields[i - 1] for i in range(1, 32)] == [row[f"C{i}"].strip() for i in range(1, 32)],
          f"la línea no es su fila de t_x4: {line!r}")
    check(fields[0] == "201604", f"campo 1 {fields[0]!r}")
check(any("|DE LA CRUZ|PEÑA|ROSAMARIA|" in l for l in lines), "apellidos compuestos y la barra del nombre")
check(any("|X-1|" in l for l in lines), "la historia sin sus barras")
for name in ["o_ups", "o_financia", "o_renipress", "o_fecing", "o_numhc", "o_apell", "o_nomb", "o_sexo",
             "o_coddiag1", "o_codpsal", "o_condicion", "t_x00", "t_X3", "t_x5"]:
    t = table(os.path.join(trama, name + ".dbf"))
    list(t)
    if name.startswith("o_") or name == "t_x00":
        check(len(t.fields) == 48, f"{name}: {len(t.fields)} columnas")
check(len(table(os.path.join(trama, "t_X3.dbf"))) >= len(x4), "t_X3 más corta que t_x4")

work = tempfile.mkdtemp()
try:
    # The count per establishment, as LibreOffice reads it.
    rows = sheet(os.path.join(trama, "tot_reg_egr_trama.xls"), work)
    check(rows and [c.lower() for c in rows[0]] == ["estdisa", "c2", "esttdscl", "nro"], f"cabecera {rows[:1]}")
    per = {}
    for row in x4:
        per[row["C2"].strip()] = per.get(row["C2"].strip(), 0) + 1
    counted = {r[1]: int(float(r[3])) for r in rows[1:]}
    check(counted and all(per.get(c) == n for c, n in counted.items()), f"conteos {counted} frente a {per}")

    # The non-communicable-disease copy: every live row of egresos.
    check(len(table(os.path.join(data, "LadataTmp1.dbf"))) == len(table(os.path.join(data, "egresos.dbf"))),
          "LadataTmp1.dbf no tiene todas las filas")

    # The import templates of `estructura`, after the migration filled their sources.
    subprocess.run([sample, "--plantillas", root], check=True)
    for folder, name, source in [("egresos", "egresos", "egresos_imp"), ("emergencia", "emergencia", "emergencia_imp")]:
        base = os.path.join(root, "interfa", folder, "trama", name)
        tpl, src = list(table(base + ".dbf")), list(table(os.path.join(data, source + ".dbf")))
        check(len(tpl) > 0 and [dict(r) for r in tpl] == [dict(r) for r in src], f"{name}.dbf no es {source}")
        rows = sheet(base + ".xls", work)
        fields = [f.name.lower() for f in table(base + ".dbf").fields]
        check(rows and [c.lower() for c in rows[0]] == fields, f"{name}.xls: cabecera {rows[:1]}")
        check(len(rows) == len(src) + 1, f"{name}.xls: {len(rows) - 1} filas, se esperaban {len(src)}")
finally:
    shutil.rmtree(work, ignore_errors=True)

if failures:
    print(f"{len(failures)} fallas")
    sys.exit(1)
print("Scripts de operador leídos por dbfread y LibreOffice: correcto")
