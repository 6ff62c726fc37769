#!/bin/sh
# Installs the Python package one of its two ways and runs the package's
# tests (tests/python) against the installed copy, not the build tree:
#   wheel:  the wheel built offline by pip from python/ over this build,
#           installed into a venv that sees the system's packages (pytest);
#   prefix: `cmake --install` into a temporary prefix, imported from the
#           prefix's site-packages.
# Either way the module must find the libraries of its install, and every
# file of the source package must be there.
# Usage: python_install_test.sh wheel|prefix BUILD_DIR SOURCE_DIR PYTHON VERSION READER_VERSION SITE_DIR LIBDIR
# (SITE_DIR, LIBDIR: the package's and the libraries' folders relative to the prefix)
set -eu
how=$1
build=$2
source=$3
python=$4
major=${5%%.*}
readerMajor=${6%%.*}
site=$7
lib=$8
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset PYTHONPATH PYTHONHOME

. "$(dirname "$0")/checks.sh"

case $how in
wheel)
    ASCII_SERVER_BUILD_DIR=$build "$python" -m pip wheel --no-build-isolation --no-deps --no-index \
        "$source/python" -w "$work/wheels" >"$work/wheel.log" 2>&1 || { cat "$work/wheel.log"; exit 1; }
    wheel=$(ls "$work"/wheels/ascii_server-*.whl)
    # The wheel's members, against the source package's files and the binaries.
    "$python" -c 'import sys, zipfile; print("\n".join(zipfile.ZipFile(sys.argv[1]).namelist()))' "$wheel" \
        >"$work/members"
    for file in "$source"/python/ascii_server/*.py "$source"/python/ascii_server/*.pyi \
        "$source"/python/ascii_server/py.typed; do
        [ -e "$file" ] || continue
        check "the wheel holds $(basename "$file")" grep -qx "ascii_server/$(basename "$file")" "$work/members"
    done
    check "the wheel holds the module and both libraries" sh -c \
        "grep -q '^ascii_server/_ascii_server\..*\.so$' '$work/members' &&
         grep -qx 'ascii_server/libascii_server.so.$major' '$work/members' &&
         grep -qx 'ascii_server/libascii_reader.so.$readerMajor' '$work/members'"
    "$python" -m venv --system-site-packages "$work/venv"
    "$work/venv/bin/python" -m pip install --no-index "$wheel" >"$work/install.log" 2>&1 ||
        { cat "$work/install.log"; exit 1; }
    run=$work/venv/bin/python
    package=$("$run" -c 'import sysconfig; print(sysconfig.get_path("platlib"))')/ascii_server
    libraries=$package
    rpath='$ORIGIN'
    ;;
prefix)
    prefix=$work/prefix
    cmake --install "$build" --prefix "$prefix" >"$work/install.log"
    run=$python
    export PYTHONPATH="$prefix/$site"
    package=$prefix/$site/ascii_server
    libraries=$prefix/$lib
    rpath=\$ORIGIN/$("$python" -c 'import os, sys; print(os.path.relpath(sys.argv[1], sys.argv[2]))' "$libraries" "$package")
    for file in "$source"/python/ascii_server/*.py "$source"/python/ascii_server/*.pyi \
        "$source"/python/ascii_server/py.typed; do
        [ -e "$file" ] || continue
        check "the prefix holds $(basename "$file")" test -f "$package/$(basename "$file")"
    done
    check "the prefix holds both libraries" \
        test -f "$libraries/libascii_server.so.$major" -a -f "$libraries/libascii_reader.so.$readerMajor"
    ;;
*)
    echo "usage: python_install_test.sh wheel|prefix BUILD_DIR SOURCE_DIR PYTHON VERSION READER_VERSION SITE_DIR LIBDIR" >&2
    exit 2
    ;;
esac

# Run from an empty folder, so that nothing but the install can be imported.
cd "$work"
check "the package imports from the install" \
    test "$("$run" -c 'import ascii_server, os; print(os.path.dirname(ascii_server.__file__))')" = "$package"
module=$(ls "$package"/_ascii_server.*.so)
check "the module's rpath is $rpath" sh -c "readelf -d '$module' | grep -qF '(RUNPATH)            Library runpath: [$rpath]'"
ldd "$module" >"$work/ldd"
check "the module's libraries are all found" sh -c "! grep -q 'not found' '$work/ldd'"
# The libraries the imported module mapped (--as-needed keeps a library
# only once the module calls it), each a file of the install.
cat >"$work/loaded.py" <<'END'
import os, sys
import ascii_server._ascii_server
with open("/proc/self/maps") as maps:
    loaded = {line.split()[-1] for line in maps if "/libascii_" in line}
strays = [path for path in loaded if os.path.dirname(os.path.realpath(path)) != os.path.realpath(sys.argv[1])]
print("\n".join(strays))
sys.exit(1 if strays else 0)
END
check "the module's libraries come from the install" "$run" "$work/loaded.py" "$libraries"
check "the package's tests pass on the install" "$run" -m pytest -q -p no:cacheprovider "$source/tests/python"
