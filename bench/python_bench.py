#!/usr/bin/env python3
"""The Python package beside Python's csv module on the benchmark's rows.

Usage: PYTHONPATH=build/native/python /usr/bin/python3 bench/python_bench.py
           [--rows N] [--repeat R] [--folder DIR]

The rows are the benchmark's workload (bench/workload.cpp): eight values a
row, three numbers and five texts picked from its pools by its generator,
the texts as str (each byte of the pool one character, written in Latin-1
so that both writers put the pool's bytes in the file). Each part prints
its best time of R runs, its rows a second, and how far its resident
memory grew while it ran.

Reading: read of the package over the rows as write_rows writes them (the
forms of ascii-export), every row a tuple of typed values, beside
csv.reader over the same rows as standard CSV (csv.writer's file), both
in Latin-1. Every value read is checked against the row first.
"""
import argparse
import csv
import os
import sys
import time

import ascii_server

# ---- the workload's rows

NAMES = [
    b"Ada Lindqvist", b'Bruno "Bru" Costa', b"Chen Wei", b"Dara O'Neill", b"two lines:\nsecond line",
    b"old line end\r\nkept once", b"", b"\x83\x5c\x83\x74\x83\x67\x83\x45\x83\x46\x83\x41",
    b"back\\slash stays single", b"comma, inside quotes", b"tab\tstays a tab", b"Erik Sandvik-Hansen",
    b"Fiona McAllister-Byrne", b"Grzegorz Brzeczyszczykiewicz", b"lone CR\rleft out",
    b"\xe6\x97\xa5\xe6\x9c\xac UTF-8 bytes",
]
NOTES = [
    b"plain note without anything unusual in it", b'says "hello" twice: "hello"', b"C:\\models\\orders\\2024.db",
    b"tab\tseparated\tfields", b"carriage\rreturn alone", b"line one\nline two\nline three",
    b"old style\r\nline end", b"\x83\x5c\x95\x5c\x94\x5c trail bytes 0x5C stay single",
    b"\x83\x83\x5c after a pair, a lone backslash", b"EUC-JP \xa4\xb3\xa4\xf3\xa4\xcb\xa4\xc1\xa4\xcf",
    b"ends on a lead byte \x83", b'a lead byte before a quote \x83" is no pair', b'mixed "\\\t\r\n all at once',
    b"\\\\server\\share\\", b"", b"note 42: seven lines of text would go here, one after another",
]
CODES = [b"CHAR(6)", b"VARCHAR(254)", b"2024-01-31", b"3.14159265358979", b"-0.5", b"NULL", b"", b"1e+300",
         b"A\r\nB", b"x\ry", b"ENTITY_TYPE", b"12:30:00"]
PATHS = [b"/var/lib/models/orders.db", b"C:\\Program Files\\Models\\sample.mdl", b"tab\there", b"cr\rleft out",
         b"\x95\x5c\\table", b'name "quoted"', b"TVN_TEXT", b""]
COMMENTS = [
    b"shipped on time, invoice sent by e-mail", b"refund pending; customer called twice", b"",
    b'see attachment "terms.pdf" for details',
    b"\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x83\x65\x83\x4c\x83\x58\x83\x67\x82\xc5\x82\xb7\x81\x42",
    b"multi\nline\ncomment, three lines of it", b"ok, checked by the night shift",
    b"awaiting approval from the regional office",
]
NUMBER_POOL_SIZE = 4096
MASK = (1 << 64) - 1


class Draw:
    """The benchmark's 64-bit linear congruential generator."""

    def __init__(self):
        self.state = 0x2545F4914F6CDD1D

    def __call__(self):
        self.state = (self.state * 6364136223846793005 + 1442695040888963407) & MASK
        return self.state >> 32


def number_pool(draw):
    numbers = [0, 1, -1, 999, -999, 2147483647, -2147483648, 9, -9, 10, -10, 99999, -100000, 1000000000,
               -1000000000]
    while len(numbers) < NUMBER_POOL_SIZE:
        bits = draw()
        shift = draw() % 32
        value = bits >> shift
        if value >= 2**31:
            value -= 2**32
        if shift != 0 and draw() & 1:
            value = -value
        numbers.append(value)
    return numbers


def workload_rows(count):
    draw = Draw()
    numbers = number_pool(draw)
    texts = lambda pool: [t.decode("latin-1") for t in pool]
    pools = [numbers, texts(NAMES), texts(NOTES), numbers, texts(CODES), texts(PATHS), numbers, texts(COMMENTS)]
    sizes = [len(p) for p in pools]
    rows = []
    for _ in range(count):
        rows.append(tuple(pools[c][draw() % sizes[c]] for c in range(8)))
    return rows


# ---- measuring

def resident_kib():
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def timed(label, rows, repeat, write, path):
    best = None
    grown = 0
    for _ in range(repeat):
        if os.path.exists(path):
            os.remove(path)  # neither writer pays for freeing the last run's file
        before = resident_kib()
        start = time.perf_counter()
        write()
        seconds = time.perf_counter() - start
        grown = max(grown, resident_kib() - before)
        best = seconds if best is None else min(best, seconds)
    print("%-40s %8.3f s %12.0f rows/s %8d KiB grown" % (label, best, len(rows) / best, grown), flush=True)
    return best


def bench_write(rows, folder, repeat):
    """write_rows of the package beside csv.writer.writerows on the same rows."""
    path = os.path.join(folder, "python_bench_write.csv")

    def package():
        with ascii_server.open_database() as db, db.create_table(path, columns=8, encoding="latin-1") as table:
            table.write_rows(rows)

    def package_by_row():
        with ascii_server.open_database() as db, db.create_table(path, columns=8, encoding="latin-1") as table:
            write_row = table.write_row
            for row in rows:
                write_row(row)

    def package_utf8():
        with ascii_server.open_database() as db, db.create_table(path, columns=8) as table:
            table.write_rows(rows)

    def package_direct():
        with ascii_server.open_database() as db:
            with db.create_table(path, columns=8, encoding="latin-1", replace=False) as table:
                table.write_rows(rows)

    def csv_module():
        with open(path, "w", encoding="latin-1", newline="") as out:
            csv.writer(out, lineterminator="\r\n").writerows(rows)

    theirs = timed("csv.writer writerows", rows, repeat, csv_module, path)
    ours = timed("write_rows (latin-1)", rows, repeat, package, path)
    direct = timed("write_rows (latin-1, replace=False)", rows, repeat, package_direct, path)
    timed("write_rows (utf-8)", rows, repeat, package_utf8, path)
    timed("write_row, a loop (latin-1)", rows, repeat, package_by_row, path)
    print("write_rows: %.2f x csv.writer's rows/s; %.2f x without the temporary's flush and rename"
          % (theirs / ours, theirs / direct))
    os.remove(path)


def timed_read(label, count, repeat, read):
    """The best of repeat runs of read(), which returns the rows it read."""
    best = None
    grown = 0
    for _ in range(repeat):
        before = resident_kib()
        start = time.perf_counter()
        rows = read()
        seconds = time.perf_counter() - start
        grown = max(grown, resident_kib() - before)
        if rows != count:
            sys.exit("%s: %d rows read, not %d" % (label, rows, count))
        best = seconds if best is None else min(best, seconds)
    print("%-40s %8.3f s %12.0f rows/s %8d KiB grown" % (label, best, count / best, grown), flush=True)
    return best


def bench_read(rows, folder, repeat):
    """read of the package beside csv.reader on the same rows: each row made
    into a tuple of typed values and dropped, as a loop over them would."""
    ours = os.path.join(folder, "python_bench_read.csv")
    standard = os.path.join(folder, "python_bench_read_standard.csv")
    with ascii_server.open_database() as db, db.create_table(ours, columns=8, encoding="latin-1") as table:
        table.write_rows(rows)
    with open(standard, "w", encoding="latin-1", newline="") as out:
        csv.writer(out, lineterminator="\r\n").writerows(rows)
    checked = 0
    for got, row in zip(ascii_server.read(ours, encoding="latin-1"), rows):
        if got != row:
            sys.exit("row %d reads back as %r, not %r" % (checked + 1, got, row))
        checked += 1
    if checked != len(rows):
        sys.exit("%d rows read back, not %d" % (checked, len(rows)))

    def package():
        count = 0
        for _ in ascii_server.read(ours, encoding="latin-1"):
            count += 1
        return count

    def package_raw():
        count = 0
        for _ in ascii_server.read_raw(ours):
            count += 1
        return count

    def csv_module():
        count = 0
        with open(standard, "r", encoding="latin-1", newline="") as source:
            for _ in csv.reader(source):
                count += 1
        return count

    theirs = timed_read("csv.reader", len(rows), repeat, csv_module)
    mine = timed_read("read (latin-1)", len(rows), repeat, package)
    timed_read("read_raw", len(rows), repeat, package_raw)
    print("read: %.2f x csv.reader's rows/s (%d and %d bytes)"
          % (theirs / mine, os.path.getsize(ours), os.path.getsize(standard)))
    os.remove(ours)
    os.remove(standard)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--rows", type=int, default=1000000)
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--folder", default=".")
    arguments = parser.parse_args()
    os.makedirs(arguments.folder, exist_ok=True)
    rows = workload_rows(arguments.rows)
    print("%d rows of 8 values, best of %d" % (len(rows), arguments.repeat))
    bench_write(rows, arguments.folder, arguments.repeat)
    bench_read(rows, arguments.folder, arguments.repeat)


if __name__ == "__main__":
    sys.exit(main())
