#!/usr/bin/env bash
# The Windows program's window under Wine on a virtual X display, driven with xdotool as a user
# would: the title, the message for an empty folder box, switching automatic extraction on, one
# archive of each kind (zip, rar, 7z, iso) extracted and filed, the record and the password list
# from the context menu, and closing the window, which removes the tool folder.
#
#   window_under_wine.sh PROGRAM.exe
#
# Makes a Wine prefix of its own once the display is up: a prefix made without a display (as the
# one scripts/build-windows.sh makes for the other tests) keeps Wine's desktop on its null driver,
# and every window shown there stays invisible. Every wait is bounded; on failure the screen is
# saved as $TMPDIR/autoextract-window-failure.png.
set -euo pipefail
program=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)

screen_shot=${TMPDIR:-/tmp}/autoextract-window-failure.png
fail() {
  echo "FAIL: $*" >&2
  if [ -n "${DISPLAY:-}" ] && import -display "$DISPLAY" -window root "$screen_shot" 2>/dev/null; then
    echo "the screen at that moment: $screen_shot" >&2
  fi
  exit 1
}
say() { echo "window test: $*" >&2; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/autoextract-window.XXXXXX")
export WINEPREFIX=$scratch/prefix
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
xvfb_pid=""
program_pid=""
cleanup() {
  [ -z "$program_pid" ] || kill "$program_pid" 2>/dev/null || true
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

# Waits up to $1 seconds for the command that follows to succeed.
wait_for() {
  local seconds=$1
  shift
  local end=$((SECONDS + seconds))
  until "$@"; do
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.2
  done
}

# A display of our own: Xvfb picks a free number and writes it to the descriptor given.
display_file=$scratch/display
Xvfb -displayfd 6 -screen 0 1280x1024x24 -nolisten tcp 6>"$display_file" 2>/dev/null &
xvfb_pid=$!
wait_for 20 test -s "$display_file" || fail "Xvfb did not start"
export DISPLAY=:$(head -n 1 "$display_file")

wineboot --init >/dev/null 2>&1
# Wine's own dialog fonts have no Chinese glyphs; Windows links its UI fonts to a CJK font for
# Chinese, and so does this prefix.
for face in "MS Shell Dlg" "MS Shell Dlg 2" "Tahoma" "Segoe UI" "Microsoft YaHei" "Microsoft YaHei UI" "SimSun"; do
  wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$face" /d "WenQuanYi Micro Hei" /f >/dev/null 2>&1
done

watched=$scratch/watched
mkdir -p "$watched" "$scratch/made"
# One archive of each kind, each with a file whose name is Chinese.
make_tree() {
  rm -rf "$scratch/tree"
  mkdir -p "$scratch/tree/$1"
  printf '%s\n' "content of $1" >"$scratch/tree/$1/说明-$1.txt"
}
make_tree zip && (cd "$scratch/tree" && zip -q -r "$scratch/made/a.zip" zip)
make_tree rar && (cd "$scratch/tree" && rar a -idq "$scratch/made/b.rar" rar)
make_tree 7z && (cd "$scratch/tree" && 7zz a -bd -bso0 "$scratch/made/c.7z" 7z)
make_tree iso && xorriso -as mkisofs -quiet -J -R -o "$scratch/made/d.iso" "$scratch/tree" 2>/dev/null

(cd "$scratch" && exec wine "$program" >"$scratch/wine.log" 2>&1) &
program_pid=$!
window=""
find_window() { window=$(xdotool search --name '^自动解压 by:Quorvel ID：Zenthi$' 2>/dev/null | head -n 1); [ -n "$window" ]; }
# The first program a new prefix shows waits for Wine's font cache.
if ! wait_for 180 find_window; then
  say "windows on $DISPLAY: $(xdotool search --name . 2>/dev/null | while read -r w; do printf '%s ' "$(xdotool getwindowname "$w")"; done)"
  say "wine said: $(tail -n 20 "$scratch/wine.log")"
  fail "no window titled 自动解压 by:Quorvel ID：Zenthi"
fi
visible() { xdotool search --onlyvisible --name '^自动解压 by:Quorvel ID：Zenthi$' >/dev/null 2>&1; }
wait_for 30 visible || fail "the window was never shown"
say "window $window: $(xdotool getwindowname "$window")"
eval "$(xdotool getwindowgeometry --shell "$window")"
say "at ${X},${Y}, ${WIDTH} x ${HEIGHT}"

# Places inside the client area (Wine's top-level X window is the client area).
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; }
click_edit() { click 140 24; }
click_start() { click 324 64; }
click_stop() { click 324 104; }

# Clicks with $1 until the condition that follows holds, at most three times (a click before the
# window takes input is lost).
click_until() {
  local click_with=$1 try
  shift
  for try in 1 2 3; do
    "$click_with"
    wait_for 10 "$@" && return 0
  done
  return 1
}

# An empty box: the message box, captioned 信息：
message=""
find_message() { message=$(xdotool search --name '^信息：$' 2>/dev/null | head -n 1); [ -n "$message" ]; }
click_until click_start find_message || fail "no message box for the empty folder box"
xdotool key --window "$message" Return
gone() { ! xdotool search --name '^信息：$' >/dev/null 2>&1; }
wait_for 20 gone || fail "the message box did not close"
[ ! -e "$watched/临时文件  误删" ] || fail "the tool folder was made for an empty box"

# The folder, typed as Windows names it (Wine maps / to Z:), over whatever the box holds (the
# folder of the last start is remembered).
click_edit
xdotool key --window "$window" Home shift+End BackSpace
xdotool type --delay 5 "Z:${watched//\//\\}"
installed() { test -f "$watched/临时文件  误删/WinRAR.exe"; }
click_until click_start installed || fail "switching on did not install the archiver: $(ls -A "$watched")"

cp "$scratch/made/"* "$watched/"
for pair in a.zip:zip b.rar:rar c.7z:7z d.iso:iso; do
  archive=${pair%%:*} kind=${pair##*:}
  wait_for 90 test -f "$watched/解压包存放处/$archive" || fail "$archive was not filed: $(ls "$watched")"
  [ ! -e "$watched/$archive" ] || fail "$archive is still in the folder"
  [ "$(cat "$watched/$kind/说明-$kind.txt" 2>/dev/null)" = "content of $kind" ] ||
    fail "$archive was not extracted whole: $(find "$watched" -maxdepth 2 | sort | tr '\n' ' ')"
done
say "all four archives extracted and filed"

# The record, from the context menu's first entry, opens and closes again.
record=""
find_record() { record=$(xdotool search --onlyvisible --name '^解压记录$' 2>/dev/null | head -n 1); [ -n "$record" ]; }
record_gone() { ! xdotool search --name '^解压记录$' >/dev/null 2>&1; }
open_record() {
  xdotool mousemove --window "$window" 12 122 click 3
  sleep 0.5
  xdotool key Down Return
}
click_until open_record find_record || fail "the context menu did not open the record"
xdotool windowfocus --sync "$record" 2>/dev/null || true
xdotool key alt+F4
wait_for 20 record_gone || fail "the record did not close"
say "the record opened and closed"

# The password list, from the context menu: 确定 seals the lines into the settings file (what they
# hold comes back as typed: tests/win32/settings_store_test.cpp), never in the clear; 取消 keeps
# nothing. Each seal is new (DPAPI salts it), so a saved list shows as a changed value.
list=""
find_list() { list=$(xdotool search --name '^密码列表$' 2>/dev/null | head -n 1); [ -n "$list" ]; }
list_gone() { ! xdotool search --name '^密码列表$' >/dev/null 2>&1; }
open_list() {
  xdotool mousemove --window "$window" 12 122 click 3
  sleep 0.5
  xdotool key Down Down Return
}
# The buttons sit 24 pixels above the bottom and 142 (确定) and 54 (取消) left of the right edge of
# the 360 x 240 client area; measured from that corner, a frame drawn around the client area
# (where no window manager draws it) moves the click by its width only.
click_list_button() {
  local from_right=142
  [ "$1" = ok ] || from_right=54
  eval "$(xdotool getwindowgeometry --shell "$list")"
  xdotool mousemove --window "$list" $((WIDTH - from_right)) $((HEIGHT - 24)) click 1
}
hex() { printf '%s' "$1" | od -An -tx1 | tr -d ' \n'; }
settings_text() {
  local ini
  ini=$(find "$WINEPREFIX/drive_c/users" -name autoextract.ini 2>/dev/null | head -n 1)
  [ -n "$ini" ] && iconv -f UTF-16 -t UTF-8 "$ini" | tr -d '\r'
}
saved_passwords() { settings_text | sed -n 's/^protectedPasswords=//p'; }
in_the_clear() {
  local text
  text=$(settings_text)
  grep -q '^passwords=' <<<"$text" || grep -qF -e "first one" -e "$(hex "first one")" <<<"$text"
}
before=$(saved_passwords)
# The keys go where X's input focus is, which no window manager moves here: it is given to the
# list before typing, and the typing waits until the list can take it.
focus_list() {
  wait_for 20 xdotool search --onlyvisible --name '^密码列表$' >/dev/null || fail "the password list was not shown"
  xdotool windowfocus --sync "$list" 2>/dev/null || true
  xdotool mousemove --window "$list" 100 100 click 1
  sleep 0.5
}
click_until open_list find_list || fail "the context menu did not open the password list"
focus_list
xdotool type --delay 5 "first one"
xdotool key Return
xdotool type --delay 5 "  second"
sleep 0.5
click_list_button ok
wait_for 20 list_gone || fail "确定 did not close the password list"
expected=$(saved_passwords)
[ -n "$expected" ] && [ "$expected" != "$before" ] || fail "确定 did not save the password list: $(settings_text)"
! in_the_clear || fail "the settings file holds a password in the clear: $(settings_text)"
click_until open_list find_list || fail "the password list did not open again"
focus_list
xdotool type --delay 5 "third"
sleep 0.5
click_list_button cancel
wait_for 20 list_gone || fail "取消 did not close the password list"
[ "$(saved_passwords)" = "$expected" ] || fail "取消 changed the saved passwords to '$(saved_passwords)'"
say "the password list sealed what was typed, and 取消 changed nothing"

# Closing the window (Alt+F4, as Windows' default window procedure takes it) removes the tool folder
# and ends the program.
xdotool key --window "$window" alt+F4
ended() { ! kill -0 "$program_pid" 2>/dev/null; }
wait_for 30 ended || fail "the program did not end after its window was closed"
program_pid=""
[ ! -e "$watched/临时文件  误删" ] || fail "closing the window left the tool folder"
say "passed"
