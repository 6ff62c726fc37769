#!/bin/sh
# Compares the functions the shared library exports with the expected list.
set -eu
library=$1
expected=$2
actual=$(nm -D --defined-only "$library" | awk '$2 == "T" || $2 == "W" { print $3 }' | LC_ALL=C sort)
if [ "$actual" != "$(LC_ALL=C sort "$expected")" ]; then
    echo "exports differ from $expected:"
    echo "$actual" | diff "$expected" - || true
    exit 1
fi
# Nothing but functions: no data, no layer internals.
others=$(nm -D --defined-only "$library" | awk '$2 != "T" && $2 != "W" && $3 !~ /^_(init|fini|edata|end|_bss_start)$/ { print }')
if [ -n "$others" ]; then
    echo "unexpected exported symbols:"
    echo "$others"
    exit 1
fi
echo "exports as expected"
