"""vak_demo_root on a root that already holds records, as an operator runs it.

Usage: demo_root_command.py <vak_demo_root> <vak_gen_records>

Without an option it refuses the root, says how to go on and loses nothing;
--solo-plantillas gives it the templates and keeps its records; --reemplazar builds it
again, its records gone. Rows are counted by Debian's dbfread.
"""
import os
import subprocess
import sys
import tempfile

import dbfread

demo_root, gen_records = sys.argv[1:3]
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


def run(*args):
    return subprocess.run(list(args), capture_output=True, text=True, timeout=120)


def discharges(root):
    return len(list(dbfread.DBF(os.path.join(root, "Data", "egresos.dbf"), encoding="cp1252")))


with tempfile.TemporaryDirectory() as tmp:
    root = os.path.join(tmp, "demo")
    check(run(demo_root, root).returncode == 0, "the first build")
    check(run(gen_records, root, "egresos", "500").returncode == 0, "500 discharges")
    check(discharges(root) == 500, "500 discharges in the table")
    template = os.path.join(root, "Plantillas", "R03_Morbilidad_ev2.xltx")
    os.remove(template)

    again = run(demo_root, root)
    check(again.returncode == 1, "a second build refused: status %d" % again.returncode)
    check("ya tiene tablas" in again.stderr and "--reemplazar" in again.stderr and "--solo-plantillas" in again.stderr,
          "the refusal says how to go on:\n" + again.stderr)
    check(discharges(root) == 500, "the refusal kept the records")
    check(not os.path.exists(template), "the refusal wrote nothing")

    only = run(demo_root, "--solo-plantillas", root)
    check(only.returncode == 0, "--solo-plantillas: status %d\n%s" % (only.returncode, only.stderr))
    check(os.path.isfile(template), "--solo-plantillas wrote the templates")
    check(discharges(root) == 500, "--solo-plantillas kept the records")

    both = run(demo_root, "--reemplazar", "--solo-plantillas", root)
    check(both.returncode == 2, "both options at once refused: status %d" % both.returncode)
    check(discharges(root) == 500, "both options at once kept the records")

    replaced = run(demo_root, "--reemplazar", root)
    check(replaced.returncode == 0, "--reemplazar: status %d\n%s" % (replaced.returncode, replaced.stderr))
    check(discharges(root) == 0, "--reemplazar built the root again without its records")

    foreign = os.path.join(tmp, "ajena")
    os.makedirs(foreign)
    no_root = run(demo_root, "--solo-plantillas", foreign)
    check(no_root.returncode == 1 and os.listdir(foreign) == [], "--solo-plantillas refuses a folder that is no root")

for f in failures:
    print("FALLA:", f)
sys.exit(1 if failures else 0)
