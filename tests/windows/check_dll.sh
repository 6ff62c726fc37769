#!/bin/sh
# A DLL stands alone and exports exactly the table its hosts rely on: the
# plain names at the ordinals EXPECTED lists and no function at any other;
# it imports from the DLLs EXPECTED lists only; and, when EXPECTED names
# one, it carries a version resource with that name.
# Usage: check_dll.sh OBJDUMP DLL EXPECTED
set -eu
objdump=$1
dll=$2
expectedFile=$3
dump=$($objdump -p "$dll")
problems=0

wantImports=$(awk '$1 == "imports" { for (i = 2; i <= NF; i++) print $i }' "$expectedFile" | LC_ALL=C sort | tr '\n' ' ')
imports=$(echo "$dump" | awk '/DLL Name:/ { print $3 }' | LC_ALL=C sort | tr '\n' ' ')
if [ "$imports" != "$wantImports" ]; then
    echo "imports: $imports (expected $wantImports)"
    problems=1
fi

wantNames=$(awk '$1 ~ /^[0-9]+$/ { print $1, $2 }' "$expectedFile" | sort -n | tr '\n' ';')
base=$(echo "$dump" | awk '/^Ordinal Base/ { print $3 }')
names=$(echo "$dump" | awk -v base="$base" '
    /\[Ordinal\/Name Pointer\] Table|\[Name Pointer\/Ordinal\] Table/ { inNames = 1; next }
    inNames && /^\t\[ *[0-9]+\] / { gsub(/[\[\]]/, " "); print $1 + base, $2; next }
    inNames { inNames = 0 }' | sort -n | tr '\n' ';')
if [ "$names" != "$wantNames" ]; then
    echo "exported names and ordinals:"
    echo "$names" | tr ';' '\n'
    problems=1
fi

wantOrdinals=$(awk '$1 ~ /^[0-9]+$/ { print $1 }' "$expectedFile" | sort -n | tr '\n' ' ')
ordinals=$(echo "$dump" | awk '/Export RVA/ { gsub(/[\[\]+]/, " "); for (i = 1; i <= NF; i++) if ($i == "base") print $(i + 1) }' | tr '\n' ' ')
if [ "$ordinals" != "$wantOrdinals" ]; then
    echo "ordinals with a function: $ordinals (expected $wantOrdinals)"
    problems=1
fi

version=$(awk '$1 == "version" { print $2 }' "$expectedFile")
if [ -n "$version" ] && ! strings -e l "$dll" | grep -q "^$version\$"; then
    echo "no version resource naming $version"
    problems=1
fi

[ $problems -eq 0 ] && echo "imports and exports as expected"
exit $problems
