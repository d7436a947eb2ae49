#!/usr/bin/env bash
# Installs the build tree into a temporary prefix, as a user installs it,
# and builds and runs programs outside the project against it: a CMake
# project through find_package(velquar) (tests/library/outside), linked
# with the shared and with the static library, and a C program through
# pkg-config.
#
# Usage: install_test.sh CMAKE BUILD_DIR VERSION CXX LIBDIR [LINK_FLAGS]
#   LIBDIR      the library folder under the prefix (CMAKE_INSTALL_LIBDIR)
#   LINK_FLAGS  the sanitizer flags of a sanitizer build: a program that
#               links a sanitized library must link the sanitizers too
set -euo pipefail
cmake=$1 build=$2 version=$3 cxx=$4 libdir=$5 link_flags=${6:-}
here="$(cd "$(dirname "$0")" && pwd)"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix
log=$tmp/log

fail() { echo "FAIL: $*"; exit 1; }
# Runs a command quietly; shows what it printed when it fails.
quiet() { "$@" >"$log" 2>&1 || { cat "$log"; fail "$*"; }; }
# The program prints "velquar VERSION" of the library it runs with.
expect_version() {
  local out
  out=$("$@") || fail "$* exited $?"
  [ "$out" = "velquar $version" ] || fail "$* printed '$out', not 'velquar $version'"
}

quiet "$cmake" --install "$build" --prefix "$prefix"
for f in "$libdir/libvelquar.so" "$libdir/libvelquar.so.${version%%.*}" "$libdir/libvelquar.a" \
         include/velquar/velquar.hpp include/velquar/velquar.h include/velquar/export.h \
         share/velquar/velquar.dat bin/velquar \
         "$libdir/cmake/velquar/velquarConfig.cmake" "$libdir/cmake/velquar/velquarConfigVersion.cmake" \
         "$libdir/pkgconfig/velquar.pc"; do
  [ -e "$prefix/$f" ] || fail "not installed: $f"
done

# find_package(velquar); the package must come from the prefix, not from
# a VELQUAR installed elsewhere on the machine.
outside=$tmp/outside
quiet "$cmake" -S "$here/outside" -B "$outside" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_EXE_LINKER_FLAGS="$link_flags" -DVELQUAR_VERSION="$version"
grep -qx "velquar_DIR:PATH=$prefix/$libdir/cmake/velquar" "$outside/CMakeCache.txt" ||
  fail "find_package(velquar) did not find the package in $prefix"
quiet "$cmake" --build "$outside"
readelf -d "$outside/outside_shared" | grep -q "NEEDED.*libvelquar\.so\.${version%%.*}" ||
  fail "outside_shared does not load libvelquar.so.${version%%.*}"
! readelf -d "$outside/outside_static" | grep -q "NEEDED.*libvelquar" ||
  fail "outside_static loads libvelquar.so"
# The programs read the installed database.
export VELQUAR_DATABASE=$prefix/share/velquar/velquar.dat
expect_version "$outside/outside_shared"
expect_version "$outside/outside_static"
echo "find_package(velquar): shared and static programs built and ran"

if ! command -v pkg-config >/dev/null; then
  echo "pkg-config not found: the C program is not built"
  exit 0
fi
export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
[ "$(pkg-config --modversion velquar)" = "$version" ] || fail "pkg-config --modversion velquar"
# shellcheck disable=SC2046,SC2086  # the flags are words
quiet cc -std=c99 -Wall -Wextra -Wpedantic -Werror -o "$tmp/outside_c" "$here/outside/main.c" \
  $(pkg-config --cflags --libs velquar) $link_flags
LD_LIBRARY_PATH=$prefix/$libdir "$tmp/outside_c" >"$log" 2>&1 || { cat "$log"; fail "outside_c exited"; }
# Every object of libvelquar.a must link with the libraries that
# Libs.private names, since a static program may pull in any of them.
static_libs=$(pkg-config --static --libs-only-l velquar)
# shellcheck disable=SC2046,SC2086
quiet cc -o "$tmp/outside_c_static" "$here/outside/main.c" $(pkg-config --cflags velquar) \
  -Wl,--whole-archive "$prefix/$libdir/libvelquar.a" -Wl,--no-whole-archive ${static_libs//-lvelquar/} $link_flags
"$tmp/outside_c_static" >"$log" 2>&1 || { cat "$log"; fail "outside_c_static exited"; }
echo "pkg-config velquar: C programs built and ran"
