"""Tables written by the engine read back by independent readers, and theirs by us."""
import datetime
import json
import os
import subprocess
import sys
import tempfile

import dbf
import dbfread

TOOL = sys.argv[1]
failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FALLA:", what)


def dump(path):
    out = subprocess.run([TOOL, "dump", path], check=True, capture_output=True, text=True).stdout
    return json.loads(out)


SAMPLE = [
    ("María José Peña", 34, 61.25, datetime.date(2016, 6, 15), True,
     datetime.datetime(2016, 6, 15, 10, 30, 5), 3, 12.5, 0.25),
    ("Borrado Ñandú", 1, 3.5, datetime.date(2000, 2, 29), False,
     datetime.datetime(2000, 2, 29), -1, 0, -2),
    ("Último Ángel", 0, 0, None, False, None, 0, 0, 0),
]


def ours_read_by_them(tmp):
    for fmt, version in (("dbase3", 0x03), ("extended", 0x30)):
        path = os.path.join(tmp, "ours_%s.dbf" % fmt)
        subprocess.run([TOOL, "sample", path, fmt], check=True)
        with open(path, "rb") as f:
            check(f.read(1)[0] == version, "%s: version byte" % fmt)
        table = dbfread.DBF(path, encoding="cp1252", load=True, ignore_missing_memofile=True)
        live = list(table.records)
        deleted = list(table.deleted)
        check(len(live) == 2 and len(deleted) == 1, "%s: dbfread sees 2 live and 1 deleted" % fmt)
        check(deleted and deleted[0]["NOMBRE"] == "Borrado Ñandú", "%s: deleted row text" % fmt)
        for got, want in zip(live, [SAMPLE[0], SAMPLE[2]]):
            check(got["NOMBRE"] == want[0], "%s: dbfread text %r" % (fmt, got["NOMBRE"]))
            check(got["EDAD"] == want[1], "%s: dbfread N" % fmt)
            check(abs((got["PESO"] or 0) - want[2]) < 1e-9, "%s: dbfread N,2" % fmt)
            check(got["FECING"] == want[3], "%s: dbfread D %r" % (fmt, got["FECING"]))
            check(got["VIVO"] == want[4], "%s: dbfread L" % fmt)
            if fmt == "extended":
                check(got["FECHAREG"] == want[5], "%s: dbfread T %r" % (fmt, got["FECHAREG"]))
                check(got["DIAS"] == want[6], "%s: dbfread I" % fmt)
                check(float(got["COSTO"]) == want[7], "%s: dbfread Y %r" % (fmt, got["COSTO"]))
                check(got["RATIO"] == want[8], "%s: dbfread B" % fmt)
        # The other reader, with its own parser.
        t = dbf.Table(path, codepage="cp1252")
        t.open(dbf.READ_ONLY)
        rows = list(t)
        check(len(rows) == 3, "%s: python-dbf row count" % fmt)
        check(dbf.is_deleted(rows[1]) and not dbf.is_deleted(rows[0]), "%s: python-dbf delete marks" % fmt)
        check(rows[0].nombre.rstrip() == SAMPLE[0][0], "%s: python-dbf text" % fmt)
        check(rows[0].fecing == SAMPLE[0][3], "%s: python-dbf date" % fmt)
        if fmt == "extended":
            check(rows[0].fechareg == SAMPLE[0][5], "%s: python-dbf T %r" % (fmt, rows[0].fechareg))
        t.close()


def theirs_read_by_us(tmp):
    layouts = {
        "db3": "nombre C(25); edad N(3,0); peso N(7,2); fecing D; vivo L",
        "vfp": "nombre C(25); edad N(3,0); peso N(7,2); fecing D; vivo L; fechareg T; dias I; costo Y; ratio B",
    }
    for kind, layout in layouts.items():
        path = os.path.join(tmp, "theirs_%s.dbf" % kind)
        t = dbf.Table(path, layout, dbf_type=kind, codepage="cp1252")
        t.open(dbf.READ_WRITE)
        for row in SAMPLE:
            values = list(row[:5]) if kind == "db3" else list(row)
            if kind == "vfp":
                values[7] = __import__("decimal").Decimal(str(values[7]))
            if values[3] is None:
                values[3] = dbf.Date()
            if kind == "vfp" and values[5] is None:
                values[5] = dbf.DateTime()
            t.append(tuple(values))
        dbf.delete(t[1])
        t.close()
        got = dump(path)
        check(got["format"] == ("dbase3" if kind == "db3" else "extended"), "%s: format" % kind)
        rows = got["rows"]
        check(len(rows) == 3, "%s: row count" % kind)
        check([r["deleted"] for r in rows] == [False, True, False], "%s: delete marks" % kind)
        first = rows[0]["values"]
        check(first[0] == SAMPLE[0][0], "%s: text %r" % (kind, first[0]))
        check(first[1] == 34 and abs(first[2] - 61.25) < 1e-9, "%s: numbers" % kind)
        check(first[3] == "2016-06-15" and first[4] is True, "%s: date and logical" % kind)
        check(rows[2]["values"][3] is None, "%s: empty date" % kind)
        if kind == "vfp":
            check(first[5] == "2016-06-15T10:30:05", "%s: date-time %r" % (kind, first[5]))
            check(first[6] == 3 and first[7] == 12.5 and first[8] == 0.25, "%s: I, Y, B" % kind)
            check(rows[1]["values"][6] == -1, "%s: negative I" % kind)
            check(rows[2]["values"][5] is None, "%s: empty date-time" % kind)


with tempfile.TemporaryDirectory() as tmp:
    ours_read_by_them(tmp)
    theirs_read_by_us(tmp)

print("%d passed, %d failed" % (1 if not failures else 0, 1 if failures else 0))
sys.exit(1 if failures else 0)
