#!/usr/bin/env bash
# Installs what is missing, builds the program alone (the tests are built by scripts/test.sh), and
# starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
bash "$root/scripts/install-deps.sh"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target autoextract -j"$(nproc)"
exec "$build/bin/autoextract"
