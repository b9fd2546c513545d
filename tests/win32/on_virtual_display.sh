#!/usr/bin/env bash
# Runs a Windows test program under Wine on a virtual X display of its own, for tests that make
# windows: without a display Wine has no driver to make them with.
#
#   on_virtual_display.sh PROGRAM.exe [ARGUMENTS…]
#
# Makes a Wine prefix of its own once the display is up (one made without a display keeps Wine's
# desktop on its null driver). Every wait is bounded.
set -euo pipefail
program=$(realpath "$1")
shift

scratch=$(mktemp -d "${TMPDIR:-/tmp}/autoextract-display.XXXXXX")
export WINEPREFIX=$scratch/prefix
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
xvfb_pid=""
cleanup() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

display_file=$scratch/display
Xvfb -displayfd 6 -screen 0 1280x1024x24 -nolisten tcp 6>"$display_file" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$display_file" ] && break
  sleep 0.2
done
[ -s "$display_file" ] || { echo "on_virtual_display: Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(head -n 1 "$display_file")

timeout 120 wineboot --init >/dev/null 2>&1
timeout 300 wine "$program" "$@"
