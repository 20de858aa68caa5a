#!/usr/bin/env bash
# Installs only the camera library's components (Library, Development) into a
# temporary prefix, moves that prefix elsewhere, and builds a C99 sample
# against it twice: through pkg-config and through find_package(WrenDLL). Both
# samples run against a simulated camera found by the built-in model list.
#
# usage: LibraryPackageTest.sh BUILD_DIR LIBDIR CC [CFLAGS...]
set -euo pipefail
build=$1
libdir=$2
cc=$3
shift 3
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/wrendll-package.XXXXXX")
sim_pid=
cleanup() {
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
unset LD_LIBRARY_PATH WREN_SIMULATORS PKG_CONFIG_PATH CMAKE_PREFIX_PATH

for component in Library Development; do
  cmake --install "$build" --prefix "$work/first" --component "$component" > "$work/install.log" ||
    { cat "$work/install.log"; fail "cmake --install --component $component"; }
done
# Relocated: nothing may still point at the prefix it was installed to.
mv "$work/first" "$work/moved"
prefix=$work/moved
! grep -rq "$work/first" "$prefix" || fail "the installation names the folder it was installed to"
for file in include/wrendll/wren.h include/wrendll/WrenErrors.h include/wrendll/WrenDLL.h \
    "$libdir/pkgconfig/wrendll.pc" "$libdir/cmake/WrenDLL/WrenDLLConfig.cmake"; do
  [ -e "$prefix/$file" ] || fail "$file is not installed"
done
[ ! -e "$prefix/bin" ] || fail "the library's components installed programs"

echo "== symbols"
symbols=$(objdump -T "$prefix/$libdir/libWrenDLL.so")
grep -q 'WREN_1.0 *wren_get_flash$' <<< "$symbols" || fail "wren_get_flash is not in WREN_1.0"
grep -q ' GetPropFlash$' <<< "$symbols" || fail "the export GetPropFlash is missing"
! grep -E '\.text.* (_ZN|_ZNK)' <<< "$symbols" || fail "C++ functions of the library are exported"

echo "== pkg-config"
export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
flags=$(pkg-config --cflags --libs wrendll) || fail "pkg-config does not know wrendll"
[ "$(cd "$(pkg-config --variable=libdir wrendll)" && pwd -P)" = "$(cd "$prefix/$libdir" && pwd -P)" ] ||
  fail "wrendll.pc names the library folder $(pkg-config --variable=libdir wrendll)"
# shellcheck disable=SC2086 # the flags are words
"$cc" "$@" -std=c99 -pedantic -Wall -Werror -o "$work/sample-pc" "$here/sample/sample.c" $flags \
  -Wl,-rpath,"$prefix/$libdir" || fail "the sample does not build with pkg-config"

echo "== CMake package"
cmake -S "$here/sample" -B "$work/sample-build" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_COMPILER="$cc" \
  -DCMAKE_C_FLAGS="$*" -DCMAKE_BUILD_RPATH="$prefix/$libdir" > "$work/cmake.log" 2>&1 ||
  { cat "$work/cmake.log"; fail "find_package(WrenDLL)"; }
cmake --build "$work/sample-build" > "$work/cmake-build.log" 2>&1 ||
  { cat "$work/cmake-build.log"; fail "the sample does not build with the CMake package"; }

echo "== the samples against a simulated camera"
simulator=$build/bin/wren-camsim
[ -x "$simulator" ] || fail "$simulator is not built"
"$simulator" --model VX-C --socket "$work/cam.sock" > "$work/sim.log" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do [ -S "$work/cam.sock" ] && break; sleep 0.1; done
export WREN_SIMULATORS=$work/cam.sock
# No settings file: the library's own list of models.
export XDG_CONFIG_HOME=$work/config XDG_CONFIG_DIRS=$work/machine
for sample in "$work/sample-pc" "$work/sample-build/sample"; do
  output=$("$sample") || fail "$sample failed: $output"
  expected=$(printf '1\n0 VX-C\nwren_connect, camera 1: there is no camera with this number (WREN_ERR_NO_CAMERA, 24)')
  [ "$output" = "$expected" ] || fail "$sample printed: $output"
done
echo "all passed"
