#!/bin/sh
# Installs the build into a temporary prefix and takes the libraries from
# there as an outside project would: the export library's host and the
# reader's host built once through CMake's packages and once through
# pkg-config, each run; the installed ascii-export run from the prefix.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR C_COMPILER VERSION LIBDIR READER_VERSION
# (LIBDIR: where the libraries go, relative to the prefix)
set -eu
build=$1
source=$2
cc=$3
version=$4
lib=$5
readerVersion=$6
major=${version%%.*}
readerMajor=${readerVersion%%.*}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >"$work/install.log"

. "$(dirname "$0")/checks.sh"
check "header installed" test -f "$prefix/include/ascii_server.h"
check "library, soname link and development link" \
    test -f "$prefix/$lib/libascii_server.so.$version" -a -L "$prefix/$lib/libascii_server.so.$major" \
    -a -L "$prefix/$lib/libascii_server.so"
check "soname libascii_server.so.$major" \
    sh -c "readelf -d '$prefix/$lib/libascii_server.so' | grep -q 'soname: \[libascii_server.so.$major\]'"
check "reader header installed" test -f "$prefix/include/ascii_reader.h"
check "reader library, soname link and development link" \
    test -f "$prefix/$lib/libascii_reader.so.$readerVersion" -a -L "$prefix/$lib/libascii_reader.so.$readerMajor" \
    -a -L "$prefix/$lib/libascii_reader.so"
check "soname libascii_reader.so.$readerMajor" \
    sh -c "readelf -d '$prefix/$lib/libascii_reader.so' | grep -q 'soname: \[libascii_reader.so.$readerMajor\]'"

# Through CMake's package.
mkdir "$work/cmake-out"
cmake -S "$source/tests/install/host" -B "$work/cmake-host" -DCMAKE_C_COMPILER="$cc" \
    -DCMAKE_PREFIX_PATH="$prefix" >"$work/cmake-host.log" || { cat "$work/cmake-host.log"; exit 1; }
cmake --build "$work/cmake-host" >>"$work/cmake-host.log" || { cat "$work/cmake-host.log"; exit 1; }
check "the host built with find_package loads the installed library" \
    sh -c "ldd '$work/cmake-host/install_host' | grep -q '=> $prefix/$lib/libascii_server.so.$major'"
check "the host built with find_package runs" "$work/cmake-host/install_host" "$work/cmake-out"
check "the reader host built with find_package loads the installed reader" \
    sh -c "ldd '$work/cmake-host/reader_host' | grep -q '=> $prefix/$lib/libascii_reader.so.$readerMajor'"
check "the reader host built with find_package runs" "$work/cmake-host/reader_host" "$work/cmake-out"

# Through pkg-config.
export PKG_CONFIG_PATH="$prefix/$lib/pkgconfig"
check "pkg-config knows version $version" test "$(pkg-config --modversion ascii_server)" = "$version"
mkdir "$work/pkg-out"
# shellcheck disable=SC2046
"$cc" -Wall -Wextra -Werror -o "$work/pkg-host" "$source/tests/install/host/host.c" \
    $(pkg-config --cflags --libs ascii_server) -Wl,-rpath,"$(pkg-config --variable=libdir ascii_server)"
check "the host built with pkg-config runs" "$work/pkg-host" "$work/pkg-out"
check "pkg-config knows the reader's version $readerVersion" \
    test "$(pkg-config --modversion ascii_reader)" = "$readerVersion"
# shellcheck disable=SC2046
"$cc" -Wall -Wextra -Werror -o "$work/pkg-reader-host" "$source/tests/install/host/reader_host.c" \
    $(pkg-config --cflags --libs ascii_reader) -Wl,-rpath,"$(pkg-config --variable=libdir ascii_reader)"
check "the reader host built with pkg-config runs" "$work/pkg-reader-host" "$work/pkg-out"

# ascii-export from the prefix finds the library beside it.
check "the installed ascii-export exports the sample model" \
    sh -c "'$prefix/bin/ascii-export' --sample '$work/sample' --overwrite=yes >'$work/sample.log'"
check "44 tables" test "$(find "$work/sample" -name '*.csv' | wc -l)" -eq 44
