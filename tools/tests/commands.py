"""Every command of the project as a user types it wrong or asks for help.

Usage: commands.py <vak_demo_root> <vak_gen_records> <vak_script> <vak_outpatient> <dbf_tool>

Each command answers --help (and -h) with its usage on stdout and status 0, and refuses an
unknown option, a missing argument and one too many with a message and its usage on stderr
and status 2. Each runs in an empty folder, which must stay empty: no option is ever taken
for a folder or a file name.
"""
import os
import subprocess
import sys
import tempfile

demo_root, gen_records, script, outpatient, dbf_tool = sys.argv[1:6]

# command: (a line it accepts but for the case's change, its arguments one short, one too many)
COMMANDS = {
    demo_root: (["raiz"], [], ["raiz", "otra"]),
    gen_records: (["raiz", "egresos", "10"], ["raiz", "egresos"], ["raiz", "egresos", "10", "2024", "1", "x"]),
    script: (["r_plano", "raiz"], [], ["r_plano", "raiz", "otra"]),
    outpatient: (["programa1", "raiz"], ["r_gene11"], ["r_gene11", "A", "raiz", "otra"]),
    dbf_tool: (["dump", "t.dbf"], ["dump"], ["sample", "t.dbf", "dbase3", "x"]),
}

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


def run(command, args):
    with tempfile.TemporaryDirectory() as cwd:
        done = subprocess.run([command] + args, cwd=cwd, capture_output=True, text=True, timeout=120)
        left = os.listdir(cwd)
    return done, left


for command, (good, short, long) in COMMANDS.items():
    name = os.path.basename(command)
    cases = [
        ("--help", ["--help"], 0, "Uso: " + name, "stdout"),
        ("-h", ["-h"], 0, "Uso: " + name, "stdout"),
        ("--help after arguments", good + ["--help"], 0, "Uso: " + name, "stdout"),
        ("an unknown option", ["--nada"] + good, 2, 'opción desconocida "--nada"', "stderr"),
        ("an unknown short option", good + ["-x"], 2, 'opción desconocida "-x"', "stderr"),
        ("no argument", [], 2, "faltan argumentos", "stderr"),
        ("one argument short", short, 2, "faltan argumentos", "stderr"),
        ("one argument too many", long, 2, "sobra el argumento", "stderr"),
    ]
    for what, args, status, says, where in cases:
        done, left = run(command, args)
        text = done.stdout if where == "stdout" else done.stderr
        label = "%s %s (%s)" % (name, " ".join(args), what)
        check(done.returncode == status, "%s: status %d, not %d\n%s%s" % (label, done.returncode, status, done.stdout, done.stderr))
        check(says in text, "%s: %r not in its %s:\n%s" % (label, says, where, text))
        if status == 2:
            check("Uso: " + name in done.stderr, "%s: no usage on stderr" % label)
        check(left == [], "%s: left %s in the folder it ran in" % (label, left))

# A failure of the system comes in Spanish, not in the standard library's English.
with tempfile.TemporaryDirectory() as cwd:
    open(os.path.join(cwd, "archivo"), "w").close()
    done = subprocess.run([demo_root, os.path.join(cwd, "archivo", "raiz")], capture_output=True, text=True,
                          timeout=120)
    check(done.returncode == 1 and "no es una carpeta" in done.stderr and "filesystem error" not in done.stderr,
          "vak_demo_root under a file: status %d\n%s" % (done.returncode, done.stderr))

for f in failures:
    print("FALLA:", f)
sys.exit(1 if failures else 0)
