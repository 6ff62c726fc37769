#!/bin/sh
# Runs every shared behaviour case against the DLL under Wine, in one Wine
# process; after a crash it starts again at the case after the one that
# crashed, which counts as failed.
# Usage: run_under_wine.sh PREFIX HOST DLL STRINGS_TEMPLATE CASES_FOLDER
set -eu
prefix=$1
host=$2
dll=$3
template=$4
cases=$5

# Everything runs on one X display of its own: a Wine server that outlives
# a program keeps the display it first saw, so no Wine program may start
# before the display is up or after it is gone.
if [ -z "${ASCII_CASES_DISPLAY:-}" ]; then
    exec xvfb-run -a env ASCII_CASES_DISPLAY=1 sh "$0" "$@"
fi

export WINEPREFIX="$prefix" WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$(dirname "$prefix")"

# The prefix is made once, 64-bit so that it runs both hosts, with unmanaged
# windows so that Wine does not wait after each message box.
(
    flock 9
    if [ ! -f "$prefix/.prepared" ]; then
        rm -rf "$prefix"
        wineboot -i >/dev/null 2>&1
        wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
        wineserver -w
        touch "$prefix/.prepared"
    fi
) 9>"$prefix.lock"

# Wine sees the Linux root as drive Z:.
windows() { printf 'Z:%s' "$1" | tr / '\\'; }
dllPath=$(windows "$dll")
templatePath=$(windows "$template")
casesPath=$(windows "$cases")

from=0
passed=0
failed=0
skipped=0
log=$(mktemp)
trap 'rm -f "$log"' EXIT
while :; do
    status=0
    wine "$host" "$dllPath" "$templatePath" "$casesPath" --from "$from" >"$log" 2>&1 || status=$?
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
        echo "the host did not start (status $status)"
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
[ "$failed" -eq 0 ]
