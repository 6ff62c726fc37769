#!/bin/sh
# Runs every reader case against the reader DLL under Wine, in one Wine
# process; after a crash it starts again at the case after the one that
# crashed, which counts as failed.
# Usage: run_reader_under_wine.sh PREFIX HOST DLL CASES_FOLDER
set -eu
prefix=$1
host=$2
dll=$3
cases=$4

. "$(dirname "$0")/wine_prefix.sh"

dllPath=$(windows "$dll")
casesPath=$(windows "$cases")

from=0
passed=0
failed=0
log=$(mktemp)
trap 'rm -f "$log"' EXIT
while :; do
    status=0
    wine "$host" "$dllPath" "$casesPath" --from "$from" >"$log" 2>&1 || status=$?
    tr -d '\r' <"$log" >"$log.clean" && mv "$log.clean" "$log"
    cat "$log"
    passed=$((passed + $(grep -c '^end [0-9]* ok$' "$log" || true)))
    failed=$((failed + $(grep -c '^end [0-9]* FAILED$' "$log" || true)))
    if grep -q '^summary:' "$log"; then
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
echo "under Wine: $passed passed, $failed failed"
[ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
