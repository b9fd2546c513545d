#!/usr/bin/env bash
# Runs a Windows program under Wine: the emulator CMake starts the Windows tests with. The Wine
# prefix is the one scripts/build-windows.sh made for this run (AUTOEXTRACT_WINEPREFIX), so no test
# pays for making one and none touches the user's own ~/.wine.
set -euo pipefail
if [ -z "${AUTOEXTRACT_WINEPREFIX:-}" ] || [ ! -d "$AUTOEXTRACT_WINEPREFIX/drive_c" ]; then
  echo "wine-run: no Wine prefix in AUTOEXTRACT_WINEPREFIX; run the tests through scripts/build-windows.sh" >&2
  exit 1
fi
export WINEPREFIX=$AUTOEXTRACT_WINEPREFIX
# Wine's own messages would drown the tests' output; Mono and Gecko are never needed.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
exec wine "$@"
