#!/usr/bin/env python3
"""Reads a results CSV as data tools do and checks its shape.

Usage: read_results_csv.py FILE ROWS COLUMN...

The file must read with nothing but the comment character given: the '#'
lines dropped, then one header naming COLUMN... and ROWS rows of that width,
every field empty or a number. pandas.read_csv(f, comment='#') is tried too
where pandas is installed. Exit code 0 when it reads so, 1 with the reason.
"""
import csv
import math
import sys


def fail(reason):
    print(reason)
    sys.exit(1)


def main():
    path, rows, columns = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
    with open(path, newline="", encoding="utf-8") as f:
        # What pandas' comment='#' and R's comment.char='#' drop: the rest of
        # a line from the first '#'; a line left empty is skipped.
        lines = [line.split("#", 1)[0] for line in f]
    table = list(csv.reader(line for line in lines if line.strip()))
    if not table:
        fail("no header")
    if table[0] != columns:
        fail(f"header {table[0]} instead of {columns}")
    body = table[1:]
    if len(body) != rows:
        fail(f"{len(body)} rows instead of {rows}")
    for i, row in enumerate(body):
        if len(row) != len(columns):
            fail(f"row {i} has {len(row)} fields instead of {len(columns)}")
        for field in row:
            if field and not math.isfinite(float(field)):
                fail(f"row {i}: {field!r} is not a finite number")
    try:
        import pandas
    except ImportError:
        return
    frame = pandas.read_csv(path, comment="#")
    if list(frame.columns) != columns or len(frame) != rows:
        fail(f"pandas reads {list(frame.columns)} with {len(frame)} rows")
    for name in columns:
        if frame[name].dtype.kind not in "fiu":
            fail(f"pandas reads column {name} as {frame[name].dtype}")


main()
