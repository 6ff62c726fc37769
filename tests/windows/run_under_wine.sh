#!/bin/sh
# Runs every case a test host reads against a DLL under Wine, in one Wine
# process; after a crash it starts again at the case after the one that
# crashed, which counts as failed. The host gets each PATH as Windows sees
# it, then --from N; it prints "exports: ok", "start N", "end N ok",
# "end N FAILED" or "end N skipped" per case, and "summary:" at its end.
# Usage: run_under_wine.sh PREFIX HOST PATH...
set -eu
prefix=$1
host=$2

# (It may start this script again under a display, with all its arguments.)
. "$(dirname "$0")/wine_prefix.sh"
shift 2

# Each path as Windows sees it, in place of the path.
count=$#
for path in "$@"; do
    set -- "$@" "$(windows "$path")"
done
shift "$count"

from=0
passed=0
failed=0
skipped=0
log=$(mktemp)
trap 'rm -f "$log"' EXIT
while :; do
    status=0
    wine "$host" "$@" --from "$from" >"$log" 2>&1 || status=$?
    tr -d '\r' <"$log" >"$log.clean" && mv "$log.clean" "$log"
    cat "$log"
    passed=$((passed + $(grep -c '^end [0-9]* ok$' "$log" || true)))
    failed=$((failed + $(grep -c '^end [0-9]* FAILED$' "$log" || true)))
    skipped=$((skipped + $(grep -c '^end [0-9]* skipped$' "$log" || true)))
    if grep -q '^summary:' "$log"; then
        grep -q '^exports: ok$' "$log" || failed=$((failed + 1))
        break
    fi
    last=$(grep '^start ' "$log" | tail -n 1 | awk '{ print $2 }')
    if [ -z "$last" ]; then
        echo "the host did not start or its exports are wrong (status $status)"
        exit 1
    fi
    if ! grep -q "^end $last " "$log"; then
        echo "case $last crashed the host (status $status); going on after it"
        failed=$((failed + 1))
    fi
    from=$((last + 1))
done
wineserver -w
echo "under Wine: $passed passed, $failed failed, $skipped skipped (Linux-only)"
[ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
