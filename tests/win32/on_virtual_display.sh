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

# Starting the display or the prefix has failed now and then on a busy machine, at once and without
# a word: each is tried three times, and what the last try said is shown.
start_display() {
  local display_file=$scratch/display
  rm -f "$display_file"
  Xvfb -displayfd 6 -screen 0 1280x1024x24 -nolisten tcp 6>"$display_file" 2>"$scratch/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$display_file" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.2
  done
  if [ ! -s "$display_file" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
    return 1
  fi
  DISPLAY=:$(head -n 1 "$display_file")
  export DISPLAY
}
make_prefix() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  rm -rf "$WINEPREFIX"
  timeout 120 wineboot --init >"$scratch/wineboot.log" 2>&1
}

for attempt in 1 2 3; do
  if [ -z "$xvfb_pid" ] && ! start_display; then
    echo "on_virtual_display: Xvfb did not start (try $attempt)" >&2
    sed 's/^/  /' "$scratch/xvfb.log" >&2
    continue
  fi
  if make_prefix; then
    ready=yes
    break
  fi
  echo "on_virtual_display: wineboot failed (try $attempt)" >&2
  tail -n 20 "$scratch/wineboot.log" | sed 's/^/  /' >&2
done
[ "${ready:-}" = yes ] || { echo "on_virtual_display: no display or Wine prefix after 3 tries" >&2; exit 1; }

timeout 300 wine "$program" "$@"
