"""Reads a built demo root with dbfread, an implementation independent of ours.

Usage: read_with_dbfread.py <root> <catalogue folder>
"""
import csv
import sys

import dbfread

root, data = sys.argv[1], sys.argv[2]
failures = []

with open(f'{data}/cie10.csv', encoding='utf-8', newline='') as f:
    expected = list(csv.DictReader(f))
table = dbfread.DBF(f'{root}/Data/cie10.dbf', encoding='cp1252', char_decode_errors='strict')
rows = list(table)
if len(rows) != len(expected):
    failures.append(f'cie10: {len(rows)} filas, se esperaban {len(expected)}')
by_code = {r['CODIGO']: r for r in rows}
for code in ('A150', 'O820', 'W010'):
    want = next(e['descrip'] for e in expected if e['codigo'] == code)
    got = by_code.get(code, {}).get('DESCRIP')
    if got != want:
        failures.append(f'cie10 {code}: {got!r} en lugar de {want!r}')
if 'Ó' not in by_code['A150']['DESCRIP']:
    failures.append('cie10 A150: se perdió la tilde')

# The header names the Windows-1252 code page.
with open(f'{root}/Data/cie10.dbf', 'rb') as f:
    header = f.read(32)
if header[29] != 0x03:
    failures.append(f'cie10: marca de página de códigos {header[29]:#x}, se esperaba 0x03')

egresos = dbfread.DBF(f'{root}/Data/egresos.dbf')
names = [f.name.lower() for f in egresos.fields]
if len(names) != 48 or names[0] != 'renipress' or names[46:] != ['fechareg', 'estado']:
    failures.append(f'egresos: columnas {names}')
if [f.type for f in egresos.fields if f.name.lower() == 'fechareg'] != ['T']:
    failures.append('egresos: fechareg no es fecha y hora')

for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
