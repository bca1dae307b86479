"""Reads report workbooks back with openpyxl and prints, one line each, every cell
that holds a value (with its number format) and every column whose width or
visibility is set, on every sheet:

    <file>\tcell\t<sheet>\t<A4>\t<number format>\t<value>
    <file>\twidth\t<sheet>\t<A>\t<width>\t<hidden 0|1>

Texts print as stored, trailing blanks included; whole numbers without a decimal
part; dates as yyyy-mm-dd. usage: read_sheets.py FILE...
"""
import datetime
import sys

import openpyxl


def shown(v):
    if isinstance(v, float) and v.is_integer():
        return str(int(v))
    if isinstance(v, datetime.datetime):
        return v.date().isoformat()
    return str(v)


for path in sys.argv[1:]:
    book = openpyxl.load_workbook(path)
    for ws in book.worksheets:
        for row in ws.iter_rows():
            for c in row:
                if c.value is not None:
                    print(f"{path}\tcell\t{ws.title}\t{c.coordinate}\t{c.number_format}\t{shown(c.value)}")
        for letter, dim in ws.column_dimensions.items():
            first, last = dim.min or 1, dim.max or 1
            for n in range(first, last + 1):
                col = openpyxl.utils.get_column_letter(n)
                print(f"{path}\twidth\t{ws.title}\t{col}\t{shown(dim.width or 0)}\t{1 if dim.hidden else 0}")
