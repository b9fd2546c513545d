#!/usr/bin/env bash
# Installs what is missing, builds the archiver's libarchive when the cache lacks it
# (scripts/build-libarchive.sh), and configures the build folder $1 when it is new, when further
# arguments are given (passed to cmake's configure step), or when it was configured with another
# libarchive.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$1
shift
bash "$root/scripts/install-deps.sh"
libarchive=$(bash "$root/scripts/build-libarchive.sh")
configured=$(sed -n 's/^AUTOEXTRACT_LIBARCHIVE_PREFIX:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
if [ ! -f "$build/CMakeCache.txt" ] || [ $# -gt 0 ] || [ "$configured" != "$libarchive" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DAUTOEXTRACT_LIBARCHIVE_PREFIX="$libarchive" "$@" >/dev/null
fi
