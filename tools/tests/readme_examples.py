"""The README's example commands, run as a new user runs them on a fresh demo root.

Usage: readme_examples.py <README.md> <build folder>

Every command of the README's code blocks that runs a program of the build (build/... or
../build/..., with the "cd" lines between them) must end with status 0. The records
vak_gen_records makes must lie in the current year, the report period the program and
vak_outpatient start with, unless the line gives another year and its comment says why
(naming that year). The steps that name a window's year and month (send, reception, quality
control) must not name a fixed year. A stand-in for the desktop's program takes the
workbooks vak_outpatient opens. Records are read by Debian's dbfread.
"""
import datetime
import os
import re
import shlex
import stat
import subprocess
import sys
import tempfile

import dbfread

readme, build = sys.argv[1], os.path.abspath(sys.argv[2])
text = open(readme, encoding="utf-8").read()
year = datetime.date.today().year
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


# The window steps say "this year", never a year that will pass.
for line in text.splitlines():
    if re.search(r"Envio de información|Recepción de información|Control de Calidad", line):
        check(not re.search(r"\b20\d\d\b", line), "a window step names a fixed year: " + line.strip())

blocks = re.findall(r"^```[^\n]*\n(.*?)^```", text, flags=re.S | re.M)


def dates(table):
    return [r["fecegr"] for r in dbfread.DBF(table, encoding="cp1252", lowernames=True)]


with tempfile.TemporaryDirectory() as tmp:
    bin_dir = os.path.join(tmp, "bin")
    os.makedirs(bin_dir)
    opener = os.path.join(bin_dir, "xdg-open")
    with open(opener, "w") as f:
        f.write("#!/bin/sh\nexit 0\n")
    os.chmod(opener, stat.S_IRWXU)
    env = dict(os.environ, PATH=bin_dir + ":" + os.environ.get("PATH", ""))

    def run(args, cwd):
        return subprocess.run(args, cwd=cwd, env=env, capture_output=True, text=True, timeout=240)

    made = run([os.path.join(build, "tools", "vak_demo_root"), "demo"], tmp)
    check(made.returncode == 0, "the demo root: " + made.stderr)
    ran = 0
    for block in blocks:
        cwd = tmp
        for raw in block.splitlines():
            command, _, comment = raw.partition("#")
            words = shlex.split(command)
            if not words or "<" in command or "[" in command:
                continue
            if words[0] == "cd":
                cwd = os.path.normpath(os.path.join(cwd, words[1]))
                continue
            program = re.sub(r"^(\.\./)?build/", build + "/", words[0])
            if program == words[0]:
                continue   # scripts/run, cp and the like: not run here
            gen = os.path.basename(program) == "vak_gen_records"
            table = os.path.join(cwd, words[1], "Data", words[2] + ".dbf") if gen else None
            before = len(dates(table)) if gen else 0
            done = run([program] + words[1:], cwd)
            ran += 1
            check(done.returncode == 0, "%s: status %d\n%s%s" % (raw.strip(), done.returncode, done.stdout, done.stderr))
            if not gen or done.returncode != 0:
                continue
            wanted = int(words[4]) if len(words) > 4 else year
            check(wanted == year or str(wanted) in comment, "%s: the year %d with no word why" % (raw.strip(), wanted))
            years = {d.year for d in dates(table)[before:]}
            check(years == {wanted}, "%s: records of %s, not of %d" % (raw.strip(), sorted(years), wanted))
    check(ran >= 10, "only %d README commands ran" % ran)

for f in failures:
    print("FALLA:", f)
sys.exit(1 if failures else 0)
