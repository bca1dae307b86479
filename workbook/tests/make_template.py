"""Builds the report template used by the tests, with openpyxl, so that the
layer is tested on a template it did not write itself.

usage: make_template.py OUT.xltx
"""
import sys

import openpyxl
from openpyxl.styles import Alignment, Font, PatternFill

wb = openpyxl.Workbook()
ws = wb.active
ws.title = "Hoja1"
ws["A1"] = "MINISTERIO DE SALUD"
ws["A1"].font = Font(bold=True, size=12)
ws.merge_cells("A1:E1")
ws["A4"] = "TITULO"
ws["A4"].font = Font(bold=True, size=14, color="FF0000")
ws["B6"] = "Ámbito :"
ws["P8"] = 3.14159
ws["P8"].number_format = "0.00"
ws["E9"] = "=SUM(C12:C100)"
for col, text in zip("ABCDEFGHIJKLMN", ["Código", "Descripción"] + [f"C{i}" for i in range(1, 11)] + ["Total", "Suma"]):
    cell = ws[f"{col}10"]
    cell.value = text
    cell.font = Font(bold=True)
    cell.fill = PatternFill("solid", fgColor="DDDDDD")
    cell.alignment = Alignment(horizontal="center")
ws.column_dimensions["A"].width = 20
ws.column_dimensions["B"].width = 30
ws.row_dimensions[10].height = 30

summary = wb.create_sheet("RESUMEN")
summary["A1"] = "Resumen"
summary["F4"] = "pendiente"

wb.template = True
wb.save(sys.argv[1])
