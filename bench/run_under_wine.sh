#!/bin/sh
# Runs the Windows ascii_bench under Wine, in a prefix of its own (a Wine
# server keeps the display of the first program that started it).
# Usage: run_under_wine.sh PREFIX ASCII_BENCH_EXE DLL FOLDER [ascii_bench options]
set -eu
prefix=$1

# (It may start this script again under a display, with all its arguments.)
. "$(dirname "$0")/../tests/windows/wine_prefix.sh"
program=$2
dll=$3
folder=$4
shift 4

mkdir -p "$folder"
exec wine "$program" --dll "$(windows "$dll")" --dir "$(windows "$folder")" "$@"
