#!/bin/sh
# Runs a Windows program that links the DLL through its import library, as
# a host that ships with the release archive would: the program and the DLL
# side by side in a folder of their own, the folder as its argument.
# Usage: run_host_under_wine.sh PREFIX PROGRAM DLL
set -eu
prefix=$1
program=$2
dll=$3

. "$(dirname "$0")/wine_prefix.sh"

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cp "$program" "$dll" "$folder/"
mkdir "$folder/out"
status=0
wine "$folder/$(basename "$program")" "$(windows "$folder/out")" || status=$?
wineserver -w
exit "$status"
