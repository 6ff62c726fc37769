#!/bin/sh
# Runs the Windows ascii_bench under Wine in a prefix of its own, made once.
# The program shows no window, so no display is used.
# Usage: run_under_wine.sh PREFIX ASCII_BENCH_EXE DLL FOLDER [ascii_bench options]
set -eu
prefix=$1
program=$2
dll=$3
folder=$4
shift 4

export WINEPREFIX="$prefix" WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
mkdir -p "$(dirname "$prefix")" "$folder"

# 64-bit, so that it runs the 32-bit and the 64-bit program alike.
(
    flock 9
    if [ ! -f "$prefix/.prepared" ]; then
        rm -rf "$prefix"
        wineboot -i >/dev/null 2>&1
        wineserver -w
        touch "$prefix/.prepared"
    fi
) 9>"$prefix.lock"

# Wine sees the Linux root as drive Z:.
windows() { printf 'Z:%s' "$1" | tr / '\\'; }
exec wine "$program" --dll "$(windows "$dll")" --dir "$(windows "$folder")" "$@"
