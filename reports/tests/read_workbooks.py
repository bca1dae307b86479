"""Reads report workbooks back with openpyxl and prints, one line each, every cell
that holds a value and every column whose width or visibility is set:

    <file>\tcell\t<A4>\t<value>
    <file>\twidth\t<A>\t<width>\t<hidden 0|1>

Whole numbers print without a decimal part. usage: read_workbooks.py SHEET FILE...
"""
import sys

import openpyxl


def shown(v):
    if isinstance(v, float) and v.is_integer():
        return str(int(v))
    return str(v)


sheet = sys.argv[1]
for path in sys.argv[2:]:
    book = openpyxl.load_workbook(path)
    ws = book[sheet]
    for row in ws.iter_rows():
        for c in row:
            if c.value is not None:
                print(f"{path}\tcell\t{c.coordinate}\t{shown(c.value)}")
    for letter, dim in ws.column_dimensions.items():
        # openpyxl keeps one entry for a span of columns with the same look.
        first, last = dim.min or 1, dim.max or 1
        for n in range(first, last + 1):
            col = openpyxl.utils.get_column_letter(n)
            print(f"{path}\twidth\t{col}\t{shown(dim.width or 0)}\t{1 if dim.hidden else 0}")
