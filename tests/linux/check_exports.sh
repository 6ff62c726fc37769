#!/bin/sh
# Compares the functions the shared library exports with the calls of an
# export list (tests/exports/*.exports: the ordinal lines and the host lines).
set -eu
library=$1
list=$2
expected=$(awk '$1 ~ /^[0-9]+$/ || $1 == "host" { print $2 }' "$list" | LC_ALL=C sort)
actual=$(nm -D --defined-only "$library" | awk '$2 == "T" || $2 == "W" { print $3 }' | LC_ALL=C sort)
if [ "$actual" != "$expected" ]; then
    echo "exports differ from $list (- expected, + exported):"
    wanted=$(mktemp)
    echo "$expected" >"$wanted"
    echo "$actual" | diff "$wanted" - || true
    rm -f "$wanted"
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
