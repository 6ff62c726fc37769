#!/usr/bin/env python3
"""The Python reference point of ascii_bench: the benchmark's rows written
with the csv module, timed around the writing alone.

Usage: csv_writer.py POOL_FILE PICKS_FILE OUT_FILE REPEAT

POOL_FILE, from ascii_bench: per column a line "column N number|text COUNT",
then COUNT values one a line (numbers in decimal, texts as hex bytes).
PICKS_FILE: 16-bit pool indexes in the machine's byte order, row by row.
Prints "seconds S" for every write of OUT_FILE."""
import array
import csv
import os
import sys
import time


def read_pools(path):
    pools = []
    with open(path, "r", encoding="ascii") as lines:
        for line in lines:
            _, _, kind, count = line.split()
            values = []
            for _ in range(int(count)):
                value = next(lines).strip()
                if kind == "number":
                    values.append(int(value))
                else:
                    # Latin-1 maps every byte to one character and back, so
                    # the file gets the pool's bytes unchanged.
                    values.append(bytes.fromhex(value).decode("latin-1"))
            pools.append(values)
    return pools


def read_rows(pool_path, picks_path):
    pools = read_pools(pool_path)
    picks = array.array("H")
    with open(picks_path, "rb") as f:
        picks.frombytes(f.read())
    width = len(pools)
    columns = [[pools[c][k] for k in picks[c::width]] for c in range(width)]
    return list(zip(*columns))


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    pool_path, picks_path, out_path, repeat = sys.argv[1:]
    rows = read_rows(pool_path, picks_path)
    for _ in range(int(repeat)):
        if os.path.exists(out_path):
            os.remove(out_path)
        start = time.perf_counter()
        with open(out_path, "w", encoding="latin-1", newline="") as out:
            csv.writer(out, lineterminator="\r\n").writerows(rows)
        print("seconds %.6f" % (time.perf_counter() - start), flush=True)


if __name__ == "__main__":
    main()
