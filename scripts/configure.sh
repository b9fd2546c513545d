#!/usr/bin/env bash
# Installs what is missing, builds the archiver's libarchive and unrar library when the cache lacks
# them (scripts/build-libarchive.sh, scripts/build-unrar.sh), and configures the build folder $1
# when it is new, when further arguments are given (passed to cmake's configure step), or when it
# was configured with other libraries.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$1
shift
bash "$root/scripts/install-deps.sh"
libarchive=$(bash "$root/scripts/build-libarchive.sh")
unrar=$(bash "$root/scripts/build-unrar.sh")
configured() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt" 2>/dev/null || true; }
if [ ! -f "$build/CMakeCache.txt" ] || [ $# -gt 0 ] || [ "$(configured AUTOEXTRACT_LIBARCHIVE_PREFIX)" != "$libarchive" ] ||
  [ "$(configured AUTOEXTRACT_UNRAR_PREFIX)" != "$unrar" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DAUTOEXTRACT_LIBARCHIVE_PREFIX="$libarchive" \
    -DAUTOEXTRACT_UNRAR_PREFIX="$unrar" "$@" >/dev/null
fi
