#!/usr/bin/env bash
# Installs the build into a temporary prefix as a distribution would, then
# uses the installation only: its layout, the library's soname and the
# programs' RUNPATH, the program started headless, and a program built against
# the installed header and library through pkg-config.
#
# usage: InstallTest.sh BUILD_DIR LIBDIR CXX [CXXFLAGS...]
#   LIBDIR is CMAKE_INSTALL_LIBDIR; CXX and CXXFLAGS build the sample program
#   (the sanitizer build passes its compiler and sanitizer flags).
set -euo pipefail
build=$1
libdir=$2
cxx=$3
shift 3
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/pixmira-install.XXXXXX")
sim_pid=
cleanup() {
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix=$work/prefix
# Nothing may come from the build tree or the caller's library path.
unset LD_LIBRARY_PATH WREN_SIMULATORS PIXMIRA_SETUP_PROGRAM
cmake --install "$build" --prefix "$prefix" > "$work/install.log" || { cat "$work/install.log"; fail "cmake --install"; }

echo "== layout"
for file in bin/pixmira bin/pixmira-setup bin/pixmira-tool bin/wren bin/wren-camsim \
    "$libdir/libWrenDLL.so" include/wrendll/WrenDLL.h "$libdir/pkgconfig/wrendll.pc" \
    lib/udev/rules.d/60-wren-camera.rules share/applications/pixmira.desktop \
    share/icons/hicolor/scalable/apps/pixmira.svg share/metainfo/org.pixmira.Pixmira.metainfo.xml \
    share/doc/pixmira/LICENSE include/wrendll/wren.h "$libdir/cmake/WrenDLL/WrenDLLConfig.cmake" \
    share/man/man1/pixmira.1 share/man/man1/pixmira-setup.1 share/man/man1/pixmira-tool.1 \
    share/man/man1/wren.1 share/man/man1/wren-camsim.1; do
  [ -e "$prefix/$file" ] || fail "$file is not installed"
done
# The translations are built into the programs; no .qm file is installed.
! find "$prefix" -name '*.qm' | grep -q . || fail "translation files are installed: $(find "$prefix" -name '*.qm')"
if command -v desktop-file-validate > /dev/null; then
  desktop-file-validate "$prefix/share/applications/pixmira.desktop" || fail "the desktop entry is not valid"
fi
if command -v appstreamcli > /dev/null; then
  appstreamcli validate --no-net "$prefix/share/metainfo/org.pixmira.Pixmira.metainfo.xml" ||
    fail "the AppStream metadata is not valid"
fi

echo "== soname and RUNPATH"
soname=$(readelf -d "$prefix/$libdir/libWrenDLL.so" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[[ "$soname" =~ ^libWrenDLL\.so\.[0-9]+$ ]] || fail "libWrenDLL has the soname '$soname'"
[ -f "$prefix/$libdir/$soname" ] || fail "$soname is not installed"
[ -L "$prefix/$libdir/libWrenDLL.so" ] || fail "libWrenDLL.so is not a link for the linker"
for program in pixmira pixmira-setup pixmira-tool wren wren-camsim; do
  dynamic=$(readelf -d "$prefix/bin/$program")
  ! grep -q "$build" <<< "$dynamic" || fail "$program refers to the build folder"
  ! grep -q '(RPATH)' <<< "$dynamic" || fail "$program has an RPATH instead of a RUNPATH"
done
# Built, the programs and the library name only folders in their RUNPATH: the
# loader reads an empty element as the current folder.
for file in "$build"/bin/{pixmira,pixmira-setup,pixmira-tool,wren,wren-camsim} "$build/lib/$soname"; do
  runpath=$(readelf -d "$file" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
  [[ -z "$runpath" || ":$runpath:" != *::* ]] || fail "$file has an empty element in its RUNPATH [$runpath]"
done
# Only the programs that load the library have a RUNPATH.
for program in pixmira-setup pixmira-tool wren-camsim; do
  dynamic=$(readelf -d "$prefix/bin/$program")
  ! grep -q "(NEEDED).*\[$soname\]" <<< "$dynamic" || fail "$program loads $soname: give it a RUNPATH"
  ! grep -q '(RUNPATH)' <<< "$dynamic" || fail "$program has a RUNPATH: $(grep RUNPATH <<< "$dynamic")"
done
for program in pixmira wren; do
  dynamic=$(readelf -d "$prefix/bin/$program")
  grep -q "(NEEDED).*\[$soname\]" <<< "$dynamic" || fail "$program does not load $soname"
  grep -q "(RUNPATH).*\[\$ORIGIN/../$libdir\]" <<< "$dynamic" || fail "$program: $(grep RUNPATH <<< "$dynamic")"
  # Captured first: grep -q ending a pipe early would fail it under pipefail.
  libraries=$(ldd "$prefix/bin/$program")
  grep -q "$soname => $prefix/bin/../$libdir/$soname" <<< "$libraries" ||
    fail "$program does not find the installed library: $(grep WrenDLL <<< "$libraries")"
done

echo "== the installed program, headless"
export QT_QPA_PLATFORM=offscreen
export PIXMIRA_HOME=$work/home XDG_CONFIG_HOME=$work/xdg
"$prefix/bin/pixmira-setup" --defaults > "$work/setup.log" 2>&1 || { cat "$work/setup.log"; fail "pixmira-setup --defaults"; }
[ -f "$PIXMIRA_HOME/config.xml" ] || fail "pixmira-setup wrote no config.xml"
timeout 120 "$prefix/bin/pixmira" --startup-check > "$work/pixmira.log" 2>&1 ||
  { cat "$work/pixmira.log"; fail "pixmira --startup-check"; }
grep -q '^started$' "$work/pixmira.log" || { cat "$work/pixmira.log"; fail "pixmira did not show its window"; }
"$prefix/bin/pixmira-tool" help > /dev/null || fail "pixmira-tool help"

echo "== a program built against the installed library through pkg-config"
export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
flags=$(pkg-config --cflags --libs wrendll) || fail "pkg-config does not know wrendll"
pc_libdir=$(pkg-config --variable=libdir wrendll)
[ "$(cd "$pc_libdir" && pwd -P)" = "$(cd "$prefix/$libdir" && pwd -P)" ] ||
  fail "wrendll.pc names the library folder $pc_libdir"
# shellcheck disable=SC2086 # the flags are words
"$cxx" "$@" -std=c++17 -o "$work/sample" "$here/WrenDllSample.cpp" $flags -Wl,-rpath,"$pc_libdir" ||
  fail "the sample does not build"
"$prefix/bin/wren-camsim" --model VX-E --socket "$work/cam.sock" > "$work/sim.log" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do [ -S "$work/cam.sock" ] && break; sleep 0.1; done
export WREN_SIMULATORS=$work/cam.sock
# The installed wren writes the supported-model list that the library reads.
"$prefix/bin/wren" list > "$work/wren.log" 2>&1 || { cat "$work/wren.log"; fail "wren list"; }
output=$("$work/sample") || fail "the sample found no camera: $output"
grep -q "^0 VX-E$" <<< "$output" || fail "the sample printed: $output"
echo "all passed"
