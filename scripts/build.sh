#!/usr/bin/env bash
# Installs what is missing, then configures (scripts/configure.sh) and builds into build/ (or the
# folder given as $1, with any further arguments passed to cmake's configure step).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
shift || true
bash "$root/scripts/configure.sh" "$build" "$@"
cmake --build "$build" -j"$(nproc)"
