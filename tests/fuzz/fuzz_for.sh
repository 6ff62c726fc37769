#!/bin/sh
# Fuzzes for a bounded time from the committed corpus; new inputs go to a
# scratch folder, a finding is kept beside it and named in the output.
# Usage: fuzz_for.sh FUZZER SECONDS CORPUS
set -eu
fuzzer=$1
seconds=$2
corpus=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch/new"' EXIT
mkdir "$scratch/new"
if "$fuzzer" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$scratch/" \
    "$scratch/new" "$corpus"; then
    rm -rf "$scratch"
    exit 0
fi
echo "the fuzzer found a difference or a crash; its input is kept in $scratch:" >&2
ls "$scratch" >&2
exit 1
