#!/usr/bin/env bash
# Takes a picture of the program's window on a virtual X display and writes it to
# docs/screenshot.png (or the file given as the last argument). With --on, the picture shows
# automatic extraction switched on in a fresh folder (remembered from an earlier start, then
# 开启自动解压 clicked), written to docs/screenshot-on.png by default.
# The program runs with settings of its own in a scratch folder: yours are neither shown nor changed.
# Needs the built program (build/bin/autoextract, or $AUTOEXTRACT_BIN), Xvfb, openbox (so the
# window gets its title bar), xdotool, ImageMagick and a font with Chinese glyphs
# (fonts-wqy-microhei); scripts/install-deps.sh installs them.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
program=${AUTOEXTRACT_BIN:-$root/build/bin/autoextract}
on=false
if [ "${1:-}" = "--on" ]; then
  on=true
  shift
fi
if $on; then
  output=${1:-$root/docs/screenshot-on.png}
else
  output=${1:-$root/docs/screenshot.png}
fi

[ -x "$program" ] || { echo "screenshot: $program is not built" >&2; exit 1; }
for tool in Xvfb openbox xprop xdotool import; do
  command -v "$tool" >/dev/null || { echo "screenshot: $tool is missing" >&2; exit 1; }
done
fc-list :lang=zh | grep -qi 'wqy' || { echo "screenshot: fonts-wqy-microhei is missing" >&2; exit 1; }

# A free display number, so that a second run or a real X server is left alone.
display=99
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do
  display=$((display + 1))
done

workdir=$(mktemp -d)
xvfb_pid=
wm_pid=
program_pid=
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null || true
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$workdir"
}
trap cleanup EXIT

# A small screen, so the centred window sits visibly in the middle of the picture.
Xvfb ":$display" -screen 0 640x400x24 -nolisten tcp >"$workdir/xvfb.log" 2>&1 &
xvfb_pid=$!
export DISPLAY=":$display"
for _ in $(seq 50); do
  xdotool getdisplaygeometry >/dev/null 2>&1 && break
  sleep 0.1
done
xdotool getdisplaygeometry >/dev/null 2>&1 || { echo "screenshot: Xvfb did not start" >&2; exit 1; }

# A window manager draws the title bar with the caption and the minimise and close buttons.
openbox --sm-disable >"$workdir/openbox.log" 2>&1 &
wm_pid=$!
for _ in $(seq 50); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done

export XDG_CONFIG_HOME=$workdir/config
watched=$workdir/下载
if $on; then
  # The folder of an earlier start, which the program puts into its box at start-up.
  mkdir -p "$watched" "$XDG_CONFIG_HOME/autoextract"
  printf '[General]\nwatchedFolder=%s\n' "$watched" >"$XDG_CONFIG_HOME/autoextract/autoextract.conf"
fi

# Chinese locale and font, independent of the calling environment.
LANG=C.UTF-8 QT_QPA_PLATFORM=xcb QT_FONT_DPI=96 "$program" >"$workdir/program.log" 2>&1 &
program_pid=$!

if ! window=$(timeout 20 xdotool search --sync --onlyvisible --name '自动解压' | head -n 1) || [ -z "$window" ]; then
  echo "screenshot: the window did not appear" >&2
  cat "$workdir/program.log" >&2
  exit 1
fi
sleep 1  # let the first paint finish

if $on; then
  # The middle of 开启自动解压 (280, 48, 88 × 32 in the window).
  xdotool mousemove --window "$window" 324 64 click 1
  for _ in $(seq 100); do
    [ -f "$watched/临时文件  误删/WinRAR.exe" ] && break
    sleep 0.1
  done
  if [ ! -f "$watched/临时文件  误删/WinRAR.exe" ]; then
    echo "screenshot: automatic extraction did not start" >&2
    cat "$workdir/program.log" >&2
    exit 1
  fi
  xdotool mousemove 0 0  # no hover highlight in the picture
  sleep 1
fi

mkdir -p "$(dirname "$output")"
import -window root "$output"
echo "screenshot: wrote $output"
