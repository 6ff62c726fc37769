#!/bin/sh
# The DLL stands alone and exports exactly the table hosts rely on: plain
# names at ordinals 1 to 14 and 16, ordinal 15 empty; it imports only from
# KERNEL32, USER32 and msvcrt; it carries a version resource.
# Usage: check_dll.sh OBJDUMP DLL
set -eu
objdump=$1
dll=$2
dump=$($objdump -p "$dll")
problems=0

imports=$(echo "$dump" | awk '/DLL Name:/ { print $3 }' | LC_ALL=C sort | tr '\n' ' ')
if [ "$imports" != "KERNEL32.dll USER32.dll msvcrt.dll " ]; then
    echo "imports: $imports (expected KERNEL32.dll USER32.dll msvcrt.dll)"
    problems=1
fi

base=$(echo "$dump" | awk '/^Ordinal Base/ { print $3 }')
names=$(echo "$dump" | awk -v base="$base" '
    /\[Ordinal\/Name Pointer\] Table|\[Name Pointer\/Ordinal\] Table/ { inNames = 1; next }
    inNames && /^\t\[ *[0-9]+\] / { gsub(/[\[\]]/, " "); print $1 + base, $2; next }
    inNames { inNames = 0 }' | sort -n | tr '\n' ';')
expected="1 ascii_serverInit;2 ascii_serverCleanup;3 ascii_serverOpenDatabase;4 ascii_serverCloseDatabase;\
5 ascii_serverCloseTable;6 ascii_serverCreateTable;7 ascii_serverSetNumColumn;8 ascii_serverSetStrColumn;\
9 ascii_serverSetLongColumn;10 ascii_serverSendRow;11 ascii_serverAppendExportInit;\
12 ascii_serverSetStrReplaceColumn;13 ascii_serverVersion;14 ascii_serverSetNumCurrCol;16 ascii_set_rc_handle;"
if [ "$names" != "$expected" ]; then
    echo "exported names and ordinals:"
    echo "$names" | tr ';' '\n'
    problems=1
fi

ordinals=$(echo "$dump" | awk '/Export RVA/ { gsub(/[\[\]+]/, " "); for (i = 1; i <= NF; i++) if ($i == "base") print $(i + 1) }' | tr '\n' ' ')
if [ "$ordinals" != "1 2 3 4 5 6 7 8 9 10 11 12 13 14 16 " ]; then
    echo "ordinals with a function: $ordinals (expected 1 to 14 and 16)"
    problems=1
fi

if ! strings -e l "$dll" | grep -q '^ascii_server.dll$'; then
    echo "no version resource naming ascii_server.dll"
    problems=1
fi

[ $problems -eq 0 ] && echo "imports, exports and version resource as expected"
exit $problems
