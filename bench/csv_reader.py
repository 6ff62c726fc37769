#!/usr/bin/env python3
"""The Python reference point of reader_bench: the standard comma-separated
file read with the csv module, every field's length added up, timed from
the open to the last row.

Usage: csv_reader.py FILE

Prints one line: "seconds S rows R fields F bytes B" (B: the fields'
lengths added up; Latin-1 maps every byte to one character, so a length in
characters is one in bytes)."""
import csv
import sys
import time


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    start = time.perf_counter()
    rows = fields = length = 0
    with open(sys.argv[1], "r", encoding="latin-1", newline="") as source:
        for row in csv.reader(source):
            rows += 1
            fields += len(row)
            length += sum(map(len, row))
    seconds = time.perf_counter() - start
    print("seconds %.6f rows %d fields %d bytes %d" % (seconds, rows, fields, length))


if __name__ == "__main__":
    main()
