#!/usr/bin/env bash
# Installs what is missing, builds the program alone (the tests are built by scripts/test.sh), and
# starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
bash "$root/scripts/configure.sh" "$build"
cmake --build "$build" --target autoextract -j"$(nproc)"
exec "$build/bin/autoextract"
