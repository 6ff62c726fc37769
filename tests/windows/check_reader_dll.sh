#!/bin/sh
# The reader's DLL stands alone and exports exactly its 15 calls: plain
# names at ordinals 1 to 15; it imports only from KERNEL32 and msvcrt.
# Usage: check_reader_dll.sh OBJDUMP DLL
set -eu
objdump=$1
dll=$2
dump=$($objdump -p "$dll")
problems=0

imports=$(echo "$dump" | awk '/DLL Name:/ { print $3 }' | LC_ALL=C sort | tr '\n' ' ')
if [ "$imports" != "KERNEL32.dll msvcrt.dll " ]; then
    echo "imports: $imports (expected KERNEL32.dll msvcrt.dll)"
    problems=1
fi

base=$(echo "$dump" | awk '/^Ordinal Base/ { print $3 }')
names=$(echo "$dump" | awk -v base="$base" '
    /\[Ordinal\/Name Pointer\] Table|\[Name Pointer\/Ordinal\] Table/ { inNames = 1; next }
    inNames && /^\t\[ *[0-9]+\] / { gsub(/[\[\]]/, " "); print $1 + base, $2; next }
    inNames { inNames = 0 }' | sort -n | tr '\n' ';')
expected="1 ascii_readerOpenFile;2 ascii_readerOpenBuffer;3 ascii_readerOpenStream;4 ascii_readerClose;\
5 ascii_readerSetFlags;6 ascii_readerSetReplacements;7 ascii_readerSetRowLimit;8 ascii_readerHeader;\
9 ascii_readerNextRow;10 ascii_readerError;11 ascii_readerRowPosition;12 ascii_readerFieldForm;\
13 ascii_readerFieldInteger;14 ascii_readerFieldReal;15 ascii_readerFieldBlob;"
if [ "$names" != "$expected" ]; then
    echo "exported names and ordinals:"
    echo "$names" | tr ';' '\n'
    problems=1
fi

ordinals=$(echo "$dump" | awk '/Export RVA/ { gsub(/[\[\]+]/, " "); for (i = 1; i <= NF; i++) if ($i == "base") print $(i + 1) }' | tr '\n' ' ')
if [ "$ordinals" != "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 " ]; then
    echo "ordinals with a function: $ordinals (expected 1 to 15)"
    problems=1
fi

[ $problems -eq 0 ] && echo "imports and exports as expected"
exit $problems
