#!/bin/sh
# Fuzzes for a bounded time from the committed corpus; new inputs go to a
# scratch folder, a finding is kept beside it and named in the output.
# Options after the corpus go to the fuzzer (--code-path=NAME); exit
# status 77, the fuzzer skipped its run, is passed on.
# Usage: fuzz_for.sh FUZZER SECONDS CORPUS [FUZZER OPTIONS]
set -eu
fuzzer=$1
seconds=$2
corpus=$3
shift 3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch/new"' EXIT
mkdir "$scratch/new"
status=0
"$fuzzer" "$@" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$scratch/" \
    "$scratch/new" "$corpus" || status=$?
if [ "$status" = 0 ] || [ "$status" = 77 ]; then
    rm -rf "$scratch"
    exit "$status"
fi
echo "the fuzzer found a difference or a crash; its input is kept in $scratch:" >&2
ls "$scratch" >&2
exit 1
