"""Reads the exchange files of a send with dbfread and python-dbf, readers independent
of ours, and compares them with the source tables.

Usage: read_exchange_files.py <root>
"""
import datetime
import re
import sys

import dbf
import dbfread

root = sys.argv[1]
failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FALLA:", what)


ESTAB = "0000006213"
cases = [
    ("egresos", f"{root}/interfa/egresos/output/{ESTAB}_EG_202404.dbf", True),
    ("emergencias", f"{root}/interfa/emergencia/output/{ESTAB}_EM_202404.dbf", True),
    ("medicos", f"{root}/interfa/egresos/output/{ESTAB}_ME_202404.dbf", False),
]
counts = {}
for table, path, by_month in cases:
    with open(path, "rb") as f:
        check(f.read(1)[0] == 0x03, f"{path}: no es dBase III")
    sent = dbfread.DBF(path, encoding="cp1252", char_decode_errors="strict")
    source = dbfread.DBF(f"{root}/Data/{table}.dbf", encoding="cp1252")
    names = [f.name.lower() for f in sent.fields]
    check(names == [f.name.lower() for f in source.fields], f"{table}: columnas {names}")
    check(all(f.type in "CNDL" for f in sent.fields), f"{table}: tipos {[f.type for f in sent.fields]}")
    want = []
    for r in source:
        if by_month:
            d = r["FECEGR"]
            if r["RENIPRESS"].rstrip() != ESTAB or not d or (d.year, d.month) != (2024, 4):
                continue
        elif r["COD_2000"].rstrip() != ESTAB:
            continue
        want.append(r)
    got = list(sent)
    check(len(got) > 0 and len(got) == len(want), f"{table}: {len(got)} filas, se esperaban {len(want)}")
    for g, w in zip(got, want):
        for name in w:
            a, b = g[name], w[name]
            if isinstance(b, datetime.datetime):
                b = b.date()
            if isinstance(a, str):
                a, b = a.rstrip(), (b or "").rstrip()
            check(a == b, f"{table}: {name} {a!r} en lugar de {b!r}")
    other = dbf.Table(path, codepage="cp1252")
    other.open(dbf.READ_ONLY)
    check(len(other) == len(got), f"{table}: python-dbf cuenta {len(other)}")
    other.close()
    counts[path.rsplit("/", 1)[1]] = len(got)

with open(f"{root}/interfa/egresos/output/resumen_envio.txt", "rb") as f:
    lines = f.read().decode("ascii").split("\r\n")
check(lines[-1] == "" and len(lines) == 4, f"resumen: {lines!r}")
for line in lines[:-1]:
    m = re.fullmatch(r"(\d\d-\d\d-\d{4}) (\S+\.dbf): ( {0,9}\d+) registros enviados", line)
    check(m is not None and len(m.group(3)) == 10, f"resumen: línea {line!r}")
    if m:
        check(int(m.group(3)) == counts.get(m.group(2)), f"resumen: cuenta de {m.group(2)}")

if failures:
    sys.exit(1)
print("ok")
