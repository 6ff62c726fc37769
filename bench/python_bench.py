#!/usr/bin/env python3
"""The Python package beside Python's csv module, on the bench's table.

Usage: python_bench.py [--build DIR] [--rows N] [--repeat R] [--dir D]
       python_bench.py --pass NAME FILE   (one pass, as the rounds run it)

Reading: ascii_server.read over the bench's rows (1,000,000 of 8 values by
default, and a tenth of them) as ascii-export writes them, every row a
tuple of typed values, beside csv.reader over the same rows as standard
CSV. The files come from `reader_bench --keep` of the build (DIR, default
build/native): its workload's model exported by ascii-export (t.csv) and
converted by ascii-import --csv (the standard file). Both read with
Latin-1, which maps every byte to one character, as the bench's texts hold
Shift_JIS and EUC-JP bytes. Every pass runs in a child of its own, which
times itself from the open to the last row and reports its peak memory.
Before anything is timed, the tenth's rows are compared value for value.
"""

import argparse
import csv
import os
import resource
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def package_path(build):
    return os.path.join(build, "python")


# ---- Reading -------------------------------------------------------------

def read_pass(name, path):
    """One pass over path: (seconds, rows). Rows are made and dropped, as a
    loop that looks at each in turn would."""
    if name != "csv":
        import ascii_server
    start = time.perf_counter()
    rows = 0
    if name == "read":
        for _ in ascii_server.read(path, encoding="latin-1"):
            rows += 1
    elif name == "read_raw":
        for _ in ascii_server.read_raw(path):
            rows += 1
    elif name == "csv":
        with open(path, "r", encoding="latin-1", newline="") as source:
            for _ in csv.reader(source):
                rows += 1
    else:
        sys.exit(f"no pass {name}")
    return time.perf_counter() - start, rows


def reading_files(build, rows, folder):
    """(ascii-export's file, the standard file) of the bench's rows, made by
    reader_bench --keep when they are not there yet."""
    export = os.path.join(folder, f"reader_bench_{rows}_export", "t.csv")
    standard = os.path.join(folder, f"reader_bench_{rows}_import_rfc4180.csv")
    if not (os.path.exists(export) and os.path.exists(standard)):
        subprocess.run([os.path.join(build, "reader_bench"), "--rows", str(rows), "--repeat", "1", "--keep",
                        "--dir", folder], check=True, stdout=subprocess.DEVNULL)
    return export, standard


def same_rows(export, standard):
    """The typed rows against the standard file's strings: each value's
    text (None is empty) must be the string csv.reader gives."""
    import ascii_server
    with open(standard, "r", encoding="latin-1", newline="") as source:
        strings = csv.reader(source)
        count = 0
        for typed, row in zip(ascii_server.read(export, encoding="latin-1"), strings):
            if ["" if v is None else str(v) for v in typed] != row:
                sys.exit(f"row {count + 1} differs: {typed!r} against {row!r}")
            count += 1
        if next(strings, None) is not None:
            sys.exit("the standard file has more rows")
    return count


def run_pass(build, name, path):
    """Runs one pass in a child: (seconds, rows, peak KiB)."""
    environment = dict(os.environ, PYTHONPATH=package_path(build))
    done = subprocess.run([sys.executable, os.path.abspath(__file__), "--pass", name, path], env=environment,
                          capture_output=True, text=True, check=True)
    seconds, rows, peak = done.stdout.split()
    return float(seconds), int(rows), int(peak)


def read_bench(build, rows, repeat, folder):
    """read and csv.reader on the bench's rows and a tenth of them."""
    print("Reading: ascii_server.read (typed tuples) beside csv.reader (lists of str), Latin-1")
    passes = [("read", "export"), ("read_raw", "export"), ("csv", "standard")]
    figures = {}
    for count in (rows, rows // 10):
        export, standard = reading_files(build, count, folder)
        files = {"export": export, "standard": standard}
        if count == rows // 10:
            sys.path.insert(0, package_path(build))
            same_rows(export, standard)
        print(f"  {count} rows: ascii-export's t.csv {os.path.getsize(export)} bytes, "
              f"the standard file {os.path.getsize(standard)} bytes")
        print(f"    {'pass':10} {'file':9} {'min s':>8} {'median s':>9} {'rows/s':>10} {'MB/s':>7} {'peak KiB':>9}")
        for name, file in passes:
            runs = [run_pass(build, name, files[file]) for _ in range(repeat)]
            times = [r[0] for r in runs]
            if any(r[1] != runs[0][1] for r in runs):
                sys.exit(f"{name}: the rows read differ between rounds")
            median = statistics.median(times)
            size = os.path.getsize(files[file])
            figures[(count, name)] = (runs[0][1] / median, max(r[2] for r in runs))
            print(f"    {name:10} {file:9} {min(times):8.4f} {median:9.4f} {runs[0][1] / median:10.0f} "
                  f"{size / median / 1e6:7.1f} {max(r[2] for r in runs):9}")
    for count in (rows, rows // 10):
        print(f"  read rows/s over csv.reader's, {count} rows: "
              f"{figures[(count, 'read')][0] / figures[(count, 'csv')][0]:.2f} (target at least 3)")
    print(f"  read's peak memory: {figures[(rows, 'read')][1]} KiB for {rows} rows, "
          f"{figures[(rows // 10, 'read')][1]} KiB for {rows // 10}")


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--pass":
        seconds, rows = read_pass(sys.argv[2], sys.argv[3])
        print(f"{seconds:.6f} {rows} {resource.getrusage(resource.RUSAGE_SELF).ru_maxrss}")
        return
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build", "native"))
    parser.add_argument("--rows", type=int, default=1000000)
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--dir", default="/dev/shm")
    args = parser.parse_args()
    read_bench(os.path.abspath(args.build), args.rows, args.repeat, args.dir)


if __name__ == "__main__":
    main()
