#!/bin/sh
# scripts/setup-machine on a busy machine, with apt-get, dpkg-query, id and
# sleep stood in for: apt-get update that finds the package lists locked is
# tried again until the lock is free, gives up after 10 minutes, and fails
# at once for any other reason; apt-get install waits for dpkg's lock.
# Usage: setup_machine_test.sh SOURCE_DIR
set -u
script="$1/scripts/setup-machine"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
cat >"$work/bin/dpkg-query" <<'END'
#!/bin/sh
exit 1
END
cat >"$work/bin/id" <<'END'
#!/bin/sh
echo 0
END
cat >"$work/bin/sleep" <<'END'
#!/bin/sh
echo "sleep $*" >>"$WORK/calls"
END
# Fails the first $LOCKED updates for the lock, or every update with
# $OTHER_ERROR; records each call.
cat >"$work/bin/apt-get" <<'END'
#!/bin/sh
echo "apt-get $*" >>"$WORK/calls"
case "$*" in
*update*)
    count=$(cat "$WORK/updates" 2>/dev/null || echo 0)
    echo $((count + 1)) >"$WORK/updates"
    if [ -n "$OTHER_ERROR" ]; then
        echo "E: $OTHER_ERROR" >&2
        exit 100
    fi
    if [ "$count" -lt "$LOCKED" ]; then
        echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 1 (apt-get)" >&2
        exit 100
    fi
    ;;
esac
exit 0
END
chmod +x "$work/bin/"*

failures=0
# Each case: its name, the updates refused for the lock, another error,
# then the status, the sleeps and the installs expected.
check() {
    name=$1 locked=$2 other=$3 want_status=$4 want_sleeps=$5 want_installs=$6
    rm -f "$work/calls" "$work/updates"
    WORK="$work" LOCKED="$locked" OTHER_ERROR="$other" PATH="$work/bin:$PATH" \
        sh "$script" some-package >"$work/out" 2>"$work/err"
    status=$?
    sleeps=$(grep -c '^sleep 10$' "$work/calls")
    installs=$(grep -c '^apt-get -o DPkg::Lock::Timeout=600 install -y  *some-package$' "$work/calls")
    waits=$(grep -c 'waiting for it' "$work/err")
    want_waits=0
    [ "$want_sleeps" -gt 0 ] && want_waits=1
    if [ "$status" != "$want_status" ] || [ "$sleeps" != "$want_sleeps" ] || [ "$installs" != "$want_installs" ] ||
        [ "$waits" != "$want_waits" ]; then
        echo "FAIL $name: status $status (want $want_status), $sleeps sleeps (want $want_sleeps)," \
            "$installs installs (want $want_installs), $waits waiting lines (want $want_waits)"
        sed 's/^/  stderr: /' "$work/err"
        failures=$((failures + 1))
    else
        echo "ok   $name"
    fi
}
check "lists free" 0 "" 0 0 1
check "lists locked for three tries" 3 "" 0 3 1
check "lists locked for good" 1000 "" 1 60 0
check "another failure" 0 "Failed to fetch http://deb.example/ Temporary failure resolving" 1 0 0
[ "$failures" -eq 0 ]
