#!/usr/bin/python3
"""The generated arrivals as a clocking system's Excel export: ring and loft
as text, the arrival as a date-time cell (milliseconds kept when there are).

  csv_to_xlsx.py arrivals.csv arrivals.xlsx
"""
import csv
import datetime
import sys

import openpyxl
from openpyxl.cell import WriteOnlyCell


def main(source, target):
    book = openpyxl.Workbook(write_only=True)
    sheet = book.create_sheet("归巢")
    with open(source, newline="", encoding="utf-8-sig") as rows:
        reader = csv.reader(rows)
        sheet.append(next(reader))
        for ring, loft, arrival in reader:
            stamp = datetime.datetime.fromisoformat(arrival.replace("/", "-"))
            cell = WriteOnlyCell(sheet, value=stamp)
            cell.number_format = "yyyy-mm-dd hh:mm:ss.000" if stamp.microsecond else "yyyy-mm-dd hh:mm:ss"
            sheet.append([ring, loft, cell])
    book.save(target)


main(sys.argv[1], sys.argv[2])
