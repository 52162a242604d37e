#!/usr/bin/python3
"""Makes the command-line tests' workbooks and reads the results back, as a
spreadsheet program would, with openpyxl.

  xlsx_tool.py places FILE      the places, coordinates typed as numbers
  xlsx_tool.py arrivals FILE    a clocking system's export: a ring typed as a
                                number, a text ring, date-time cells with and
                                without milliseconds
  xlsx_tool.py hidden FILE      a hidden first sheet of old rows before the
                                clocking system's export
  xlsx_tool.py errors FILE      an export whose lookup of a ring failed (#N/A)
  xlsx_tool.py formulas FILE    lofts as formulas openpyxl saves unworked out
  xlsx_tool.py xls FILE         an Excel 97-2003 export (xlwt): a hidden first
                                sheet, then 3000 arrivals, one half a second
                                before midnight
  xlsx_tool.py read FILE        the first sheet as JSON: its title, frozen
                                pane, and every cell as [text, number format,
                                is-number, fill colour] with numbers written
                                to the digits their format shows
"""
import datetime
import json
import sys

import openpyxl
import xlwt


def places(path):
    book = openpyxl.Workbook()
    sheet = book.active
    sheet.append(["名称", "类型", "经度", "纬度"])
    sheet.append(["司放地", "司放地", 100, 0])
    sheet.append(["甲舍", "鸽舍", 101, 0])
    sheet.append(["乙舍", "鸽舍", 100, 1])
    sheet.append([])
    sheet.append(["张,李合舍", "鸽舍", 100.5, 0])
    book.save(path)


def arrivals(path):
    book = openpyxl.Workbook()
    sheet = book.active
    sheet.title = "导出"
    sheet.append(["环号", "鸽舍", "归巢时间"])
    rows = [
        (2026010001, "甲舍", datetime.datetime(2024, 5, 1, 7, 32, 46, 312000)),
        ("CHN2024-0002", "乙舍", datetime.datetime(2024, 5, 1, 7, 35, 0)),
        ("CHN2024-0003", "张,李合舍", datetime.datetime(2024, 5, 1, 6, 46, 23)),
        ("CHN2024-0005", "戊舍", datetime.datetime(2024, 5, 1, 7, 41, 0)),
    ]
    for ring, loft, time in rows:
        sheet.append([ring, loft, time])
        sheet.cell(row=sheet.max_row, column=3).number_format = "yyyy-mm-dd hh:mm:ss.000"
    book.save(path)


HEADER = ["环号", "鸽舍", "归巢时间"]


def export(path, rows, hidden_first=False, header=HEADER):
    """A clocking system's export sheet 导出 of `rows`, after a hidden sheet
    of old rows when `hidden_first`."""
    book = openpyxl.Workbook()
    if hidden_first:
        old = book.active
        old.title = "旧名单"
        old.sheet_state = "hidden"
        for row in [HEADER, ["OLD-1", "甲舍", "2024-05-01 06:30:00"]]:
            old.append(row)
        sheet = book.create_sheet("导出")
        book.active = 1
    else:
        sheet = book.active
        sheet.title = "导出"
    for row in [header] + rows:
        sheet.append(row)
    book.save(path)


def hidden(path):
    export(path, [["CHN2024-0002", "乙舍", "2024-05-01 07:35:00"]], hidden_first=True)


def errors(path):
    export(path, [["CHN2024-0002", "乙舍", "2024-05-01 07:35:00"], ["#N/A", "甲舍", "2024-05-01 07:36:00"]])


def formulas(path):
    export(path, [["CHN2024-0002", "=D2", "2024-05-01 07:35:00", "乙舍"]], header=HEADER + ["舍名"])


def xls(path):
    book = xlwt.Workbook(encoding="utf-8")
    old = book.add_sheet("旧名单")
    old.visibility = 1
    for column, text in enumerate(HEADER + ["OLD-1", "甲舍", "2024-05-01 06:30:00"]):
        old.write(column // 3, column % 3, text)
    sheet = book.add_sheet("导出")
    for column, text in enumerate(HEADER):
        sheet.write(0, column, text)
    clock = xlwt.easyxf(num_format_str="yyyy-mm-dd hh:mm:ss")
    start = datetime.datetime(2024, 5, 1, 7, 0, 0)
    for row in range(1, 3001):
        sheet.write(row, 0, f"CHN2024-{row:05d}")
        sheet.write(row, 1, "甲舍" if row % 2 else "乙舍")
        # xlwt keeps a datetime's whole seconds only: the serial itself, for
        # half a second before midnight (45413 is 2024-05-01).
        time = start + datetime.timedelta(seconds=row) if row > 1 else 45413 + (86400 - 0.5) / 86400
        sheet.write(row, 2, time, clock)
    book.save(path)


def shown(value, number_format):
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        return "" if value is None else str(value)
    decimals = number_format.split(".")[1] if "." in number_format else ""
    return f"{value:.{len(decimals)}f}"


def read(path):
    book = openpyxl.load_workbook(path)
    sheet = book.worksheets[0]
    rows = []
    for row in sheet.iter_rows():
        rows.append([[shown(c.value, c.number_format), c.number_format,
                      isinstance(c.value, (int, float)) and not isinstance(c.value, bool),
                      c.fill.fgColor.rgb if c.fill.fill_type == "solid" else ""] for c in row])
    print(json.dumps({"sheets": len(book.worksheets), "title": sheet.title, "freeze": sheet.freeze_panes,
                      "rows": rows}, ensure_ascii=False))


{"places": places, "arrivals": arrivals, "hidden": hidden, "errors": errors, "formulas": formulas, "xls": xls,
 "read": read}[sys.argv[1]](sys.argv[2])
