#!/bin/sh
# Counts the instructions of the library-only run on the SSE2 and the AVX2
# path under cachegrind (valgrind 3.19 cannot run AVX-512), and prints the
# total of each. A path the machine or the build has not is said so.
# Usage: bench/count_instructions.sh [ASCII_BENCH [ROWS [FOLDER]]]
#   (default build/native/ascii_bench, 200000 rows, /dev/shm)
set -eu
bench=${1:-build/native/ascii_bench}
rows=${2:-200000}
folder=${3:-/dev/shm}
log=$(mktemp)
trap 'rm -f "$log" "$log.out"' EXIT
echo "instructions of $bench --library-only --rows $rows --repeat 1 (the output check and one run,"
echo "beside building the workload), under valgrind --tool=cachegrind --cache-sim=no:"
for path in sse2 avx2; do
    status=0
    valgrind --tool=cachegrind --cache-sim=no --cachegrind-out-file=/dev/null --log-file="$log" \
        "$bench" --library-only --rows "$rows" --repeat 1 --dir "$folder" --code-path=$path >"$log.out" 2>&1 || status=$?
    if [ "$status" = 2 ]; then
        printf '  %-6s not run: %s\n' "$path" "$(tail -n 1 "$log.out")"
        continue
    fi
    if [ "$status" != 0 ]; then
        echo "ascii_bench failed on the $path path (exit status $status):" >&2
        cat "$log.out" "$log" >&2
        exit 1
    fi
    total=$(sed -n 's/^==[0-9]*== I *refs: *//p' "$log")
    printf '  %-6s %s\n' "$path" "$total"
done
