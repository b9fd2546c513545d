#!/usr/bin/env bash
# Takes a picture of the program's window on a virtual X display and writes it to
# docs/screenshot.png (or the file given as the last argument). Other states, each switched on in
# a fresh folder (remembered from an earlier start, then 开启自动解压 clicked), written to
# docs/screenshot-<state>.png by default:
#   --on        automatic extraction on, nothing to do yet;
#   --progress  a large archive being extracted, its share shown after its name;
#   --password  an encrypted zip: the failure in the label and the prompt for its password;
#   --record    a batch with failures, and the record opened by a click on the label.
# The program runs with settings, record and passwords of its own in a scratch folder: yours are
# neither shown nor changed.
# Needs the built program (build/bin/autoextract, or $AUTOEXTRACT_BIN), Xvfb, openbox (so the
# window gets its title bar), xdotool, ImageMagick and a font with Chinese glyphs
# (fonts-wqy-microhei); scripts/install-deps.sh installs them.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
program=${AUTOEXTRACT_BIN:-$root/build/bin/autoextract}
state=off
case "${1:-}" in
--on | --progress | --password | --record)
  state=${1#--}
  shift
  ;;
esac
on=false
[ "$state" = off ] || on=true
if $on; then
  output=${1:-$root/docs/screenshot-$state.png}
else
  output=${1:-$root/docs/screenshot.png}
fi

[ -x "$program" ] || { echo "screenshot: $program is not built" >&2; exit 1; }
for tool in Xvfb openbox xprop xdotool import 7zz; do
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

# A small screen, so the centred window sits visibly in the middle of the picture; room below it
# for a second window where the state has one.
screen=640x400x24
case "$state" in
password) screen=640x420x24 ;;
record) screen=800x600x24 ;;
esac
Xvfb ":$display" -screen 0 "$screen" -nolisten tcp >"$workdir/xvfb.log" 2>&1 &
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
# The record of earlier runs and the keyring are the user's too: a data folder of its own, and a
# session bus that leads nowhere, so the passwords go to the scratch folder's file.
export XDG_DATA_HOME=$workdir/data
export DBUS_SESSION_BUS_ADDRESS=unix:path=$workdir/no-bus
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

# Waits for a window of the program with this title; then the main window goes to the top of the
# screen and that one under it, so that both show whole.
place_below() {
  local found
  if ! found=$(timeout 20 xdotool search --sync --onlyvisible --name "$1" | head -n 1) || [ -z "$found" ]; then
    echo "screenshot: the window \"$1\" did not appear" >&2
    cat "$workdir/program.log" >&2
    exit 1
  fi
  sleep 0.5
  xdotool windowmove "$window" 40 40
  xdotool windowmove "$found" 40 220
  sleep 1
}

# Archives are made beside the folder and moved in whole, as a finished download arrives.
made=$workdir/made
mkdir -p "$made/src"
case "$state" in
progress)
  # Text in PPMd decodes slowly enough to be caught half done.
  python3 -c "
import sys
with open(sys.argv[1], 'w') as out:
    for n in range(4000000):
        out.write('第 %d 行：自动解压把下载的压缩包解开并归档。\\n' % n)
" "$made/src/日志.txt"
  7zz a -bso0 -bsp0 -m0=PPMd "$made/安装包合集.7z" "$made/src/日志.txt"
  mv "$made/安装包合集.7z" "$watched/"
  sleep 5  # the archive settles for 2 s, then its share shows after a second
  ;;
password)
  echo '这是机密文件。' >"$made/src/机密.txt"
  (cd "$made/src" && 7zz a -bso0 -bsp0 -tzip -pSecret "$made/发票扫描件.zip" 机密.txt)
  (cd "$made/src" && 7zz a -bso0 -bsp0 -mhe=on -pOther "$made/合同.7z" 机密.txt)
  # Two encrypted archives: one question at a time, the other waiting in line.
  mv "$made/发票扫描件.zip" "$made/合同.7z" "$watched/"
  place_below 输入密码
  ;;
record)
  echo '照片说明' >"$made/src/说明.txt"
  (cd "$made/src" && 7zz a -bso0 -bsp0 -tzip "$made/照片.zip" 说明.txt)
  head -c 4000 /dev/urandom >"$made/src/数据.bin"
  (cd "$made/src" && 7zz a -bso0 -bsp0 -tzip -mx0 "$made/损坏的备份.zip" 数据.bin)
  printf 'XXXXXXXX' | dd of="$made/损坏的备份.zip" bs=1 seek=200 conv=notrunc 2>/dev/null
  (cd "$made/src" && 7zz a -bso0 -bsp0 -tzip -pSecret "$made/加密资料.zip" 说明.txt)
  mv "$made/加密资料.zip" "$made/损坏的备份.zip" "$made/照片.zip" "$watched/"
  if prompt=$(timeout 20 xdotool search --sync --onlyvisible --name 输入密码 | head -n 1) && [ -n "$prompt" ]; then
    # The prompt takes no focus until it is clicked; then Escape declines it, and the record
    # shows the declined question.
    xdotool mousemove --window "$prompt" 20 20 click 1
    sleep 0.5
    xdotool windowactivate --sync "$prompt" key Escape
  fi
  sleep 1
  # A click on 标签1 (0, 56, 280 × 56 in the window) opens the record.
  xdotool mousemove --window "$window" 140 84 click 1
  xdotool mousemove 0 0
  place_below 解压记录
  ;;
esac

mkdir -p "$(dirname "$output")"
import -window root "$output"
echo "screenshot: wrote $output"
