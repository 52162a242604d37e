#!/usr/bin/python3
"""Whether two workbooks' first sheets hold the same cells: the same values
of the same types, row by row (or, quicker, every part of the two files is
the same but the time they were made). Prints the first difference and
exits 1.

  same_cells.py A.xlsx B.xlsx [ROWS]   (ROWS: compare only the first ROWS rows
                                        and the count of all of them)
"""
import sys

import zipfile

import openpyxl

# The part that says when a workbook was made.
MADE = "docProps/core.xml"


def same_parts(first, second):
    with zipfile.ZipFile(first) as a, zipfile.ZipFile(second) as b:
        names = sorted(a.namelist())
        if names != sorted(b.namelist()):
            return False
        return all(name == MADE or a.read(name) == b.read(name) for name in names)


def rows(path):
    book = openpyxl.load_workbook(path, read_only=True)
    return book, book.worksheets[0]


def main(first, second, limit=None):
    if same_parts(first, second):
        print("the same workbook, part for part, but the time it was made")
        return 0
    book_a, a = rows(first)
    book_b, b = rows(second)
    if a.title != b.title:
        print(f"sheet names differ: {a.title!r} and {b.title!r}")
        return 1
    count = 0
    for number, (row_a, row_b) in enumerate(zip(a.iter_rows(values_only=True), b.iter_rows(values_only=True)), 1):
        count = number
        if limit is not None and number > limit:
            break
        if len(row_a) != len(row_b) or any(type(x) is not type(y) or x != y for x, y in zip(row_a, row_b)):
            print(f"row {number} differs: {row_a!r} and {row_b!r}")
            return 1
    if a.max_row != b.max_row:
        print(f"{a.max_row} rows and {b.max_row} rows")
        return 1
    book_a.close()
    book_b.close()
    print(f"the same cells in {count if limit is None else min(count, limit)} rows compared, of {a.max_row}")
    return 0


sys.exit(main(sys.argv[1], sys.argv[2], int(sys.argv[3]) if len(sys.argv) > 3 else None))
