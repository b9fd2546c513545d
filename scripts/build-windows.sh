#!/usr/bin/env bash
# The Windows program, cross-compiled on Debian with mingw-w64 and tested under Wine. Installs what
# is missing (scripts/install-deps.sh --windows), builds the static libraries into the cache
# (scripts/build-windows-libraries.sh), then configures and builds build-windows/ (or the folder
# given as $1) with cmake/mingw-w64-x86_64.cmake and runs the tests there under Wine, in a Wine
# prefix made for this run.
#
# Then it packs the window program: build-windows/autoextract-<version>-win64.zip (autoextract.exe
# alone: everything it needs is inside it) and the installer autoextract-<version>-win64-setup.exe
# (win32/installer.nsi, made with makensis). The program carries the archiver
# (autoextract-archiver.exe) as WinRAR.exe in its bundle.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-windows}

say() { echo "build-windows: $*" >&2; }

bash "$root/scripts/install-deps.sh" --windows
libraries=$(bash "$root/scripts/build-windows-libraries.sh")

# The library folders the build folder was configured with, written once that worked: when they
# change (a library rebuilt into a new folder because a patch of ours changed), the build folder is
# configured afresh, for find_library keeps what it found in the cache and would go on linking the
# library from its old folder.
stamp=$build/autoextract-libraries.txt
if [ ! -f "$build/CMakeCache.txt" ] || [ "$(cat "$stamp" 2>/dev/null)" != "$libraries" ]; then
  cmake --fresh -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_FIND_ROOT_PATH="$libraries" \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$root/scripts/wine-run.sh" >/dev/null
  printf '%s\n' "$libraries" >"$stamp"
fi
# All cores, unless AUTOEXTRACT_BUILD_JOBS says otherwise (1 while a benchmark shares the machine).
cmake --build "$build" -j"${AUTOEXTRACT_BUILD_JOBS:-$(nproc)}"

# A Wine prefix for this run only (making one takes about ten seconds); its server stays up for the
# whole run, so each test program starts quickly, and goes with the prefix at the end.
prefix=$(mktemp -d "$build/wine-prefix.XXXXXX")
export AUTOEXTRACT_WINEPREFIX=$prefix
stop_wine() {
  WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
  WINEPREFIX=$prefix wineserver -w 2>/dev/null || true
  rm -rf "$prefix"
}
trap stop_wine EXIT
say "making a Wine prefix for the tests"
WINEPREFIX=$prefix wineserver -p
WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" wineboot --init >/dev/null 2>&1

ctest --test-dir "$build" --output-on-failure --timeout 600

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
package=$build/autoextract-$version-win64
rm -rf "$package.zip" "$package-setup.exe" "$build/package"
# What is shipped goes without the debugging information (build-windows/bin keeps it).
mkdir "$build/package"
x86_64-w64-mingw32-strip -o "$build/package/autoextract.exe" "$build/bin/autoextract.exe"
(cd "$build/package" && zip -q -X "$package.zip" autoextract.exe)
makensis -INPUTCHARSET UTF8 -V2 -DVERSION="$version" -DPROGRAM="$build/package/autoextract.exe" \
  -DICON="$root/resources/autoextract.ico" -DOUTFILE="$package-setup.exe" "$root/win32/installer.nsi"
say "made $package.zip and $package-setup.exe"
if ! grep -q '^ARCHIVER_BUNDLE ' "$build/win32/autoextract.rc"; then
  say "the archiver for Windows is not built yet: this autoextract.exe carries no archiver"
fi
