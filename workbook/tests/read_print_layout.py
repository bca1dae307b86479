"""Prints how openpyxl reads the print layout of every sheet of each workbook, one line
per sheet and one per row of its own height, fields separated by tabs:

    layout  FILE  SHEET  ORIENTATION  FIT_TO_PAGE(0|1)  PAGES_WIDE  PAGES_TALL  TITLE_ROWS
    height  FILE  SHEET  ROW  POINTS

usage: read_print_layout.py FILE...
"""
import sys

import openpyxl

for path in sys.argv[1:]:
    wb = openpyxl.load_workbook(path)
    for ws in wb.worksheets:
        pr = ws.sheet_properties.pageSetUpPr
        fields = ["layout", path, ws.title, str(ws.page_setup.orientation), "1" if pr and pr.fitToPage else "0",
                  str(ws.page_setup.fitToWidth), str(ws.page_setup.fitToHeight), str(ws.print_title_rows)]
        print("\t".join(fields))
        for r, d in sorted(ws.row_dimensions.items()):
            if d.height:
                print("\t".join(["height", path, ws.title, str(r), "%g" % d.height]))
