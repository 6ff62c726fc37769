# Sourced by the scripts that run a Windows program under Wine: one X
# display of their own, and the Wine prefix, made once.
# Usage: prefix=PREFIX; . wine_prefix.sh  (before anything else runs; it
# starts the calling script again, with its arguments, under xvfb-run)

# Everything runs on one X display of its own: a Wine server that outlives
# a program keeps the display it first saw, so no Wine program may start
# before the display is up or after it is gone.
if [ -z "${ASCII_CASES_DISPLAY:-}" ]; then
    exec xvfb-run -a env ASCII_CASES_DISPLAY=1 sh "$0" "$@"
fi

export WINEPREFIX="$prefix" WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$(dirname "$WINEPREFIX")"

# The prefix is made once, 64-bit so that it runs both hosts, with unmanaged
# windows so that Wine does not wait after each message box.
(
    flock 9
    if [ ! -f "$WINEPREFIX/.prepared" ]; then
        rm -rf "$WINEPREFIX"
        wineboot -i >/dev/null 2>&1
        wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
        wineserver -w
        touch "$WINEPREFIX/.prepared"
    fi
) 9>"$WINEPREFIX.lock"

# Wine sees the Linux root as drive Z:.
windows() { printf 'Z:%s' "$1" | tr / '\\'; }
