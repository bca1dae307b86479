"""Reads the look of report workbooks back with openpyxl and prints, one line each,
every sheet in order, every merged range, and every cell of the first `rows` rows
with its font, fill, alignment, borders and number format:

    <file>\tsheet\t<n>\t<name>
    <file>\tmerge\t<sheet>\t<A3:G3>
    <file>\tstyle\t<sheet>\t<A3>\t<font name>\t<size>\t<bold 0|1>\t<font rgb>\t<fill rgb or ->\t<horizontal>\t<left>\t<right>\t<top>\t<bottom>\t<number format>

Borders print their style ("-" for none). usage: read_styles.py ROWS FILE...
"""
import sys

import openpyxl
from openpyxl.utils import get_column_letter


def rgb(color):
    if color is None or color.type != "rgb" or not isinstance(color.rgb, str):
        return "-"
    return color.rgb[-6:]


rows = int(sys.argv[1])
for path in sys.argv[2:]:
    book = openpyxl.load_workbook(path)
    for n, ws in enumerate(book.worksheets):
        print(f"{path}\tsheet\t{n}\t{ws.title}")
        for r in ws.merged_cells.ranges:
            print(f"{path}\tmerge\t{ws.title}\t{r.coord}")
        for row in range(1, rows + 1):
            for col in range(1, max(ws.max_column, 1) + 1):
                c = ws.cell(row=row, column=col)
                f, b = c.font, c.border
                fill = rgb(c.fill.fgColor) if c.fill.fill_type == "solid" else "-"
                print("\t".join([path, "style", ws.title, f"{get_column_letter(col)}{row}", str(f.name), f"{f.sz:g}",
                                 "1" if f.b else "0", rgb(f.color), fill, str(c.alignment.horizontal or "-"),
                                 *(s.style or "-" for s in (b.left, b.right, b.top, b.bottom)), c.number_format]))
