#!/usr/bin/env bash
# Times -or on many entries that share one name against as many entries with distinct names.
#
#   collisions.sh [-n ENTRIES] [-r RUNS] [-w WORKDIR] [-a ARCHIVER]
#
#   -n  entries per archive (default 100000)
#   -r  timed runs per archive (default 3)
#   -w  work folder (default /var/tmp/autoextract-bench/collisions); the archives are kept there
#   -a  the archiver (default: $AUTOEXTRACT_ARCHIVER, else build/bin/autoextract-archiver)
#
# Two 7z archives of ENTRIES empty files: same.7z names each "same.txt", distinct.7z names them
# file0.txt, file1.txt, ... Each is extracted with the switches the program passes (x -ibck -or
# -er) into an emptied folder; the same-named run must give same.txt, same(1).txt ... and cost
# about what the distinct run costs. Prints hyperfine's table.
set -euo pipefail
export LC_ALL=C.UTF-8

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
entries=100000
runs=3
work=/var/tmp/autoextract-bench/collisions
archiver=${AUTOEXTRACT_ARCHIVER:-$repo/build/bin/autoextract-archiver}
while getopts "n:r:w:a:" opt; do
  case $opt in
    n) entries=$OPTARG ;;
    r) runs=$OPTARG ;;
    w) work=$OPTARG ;;
    a) archiver=$OPTARG ;;
    *) sed -n '2,15p' "$0" >&2; exit 2 ;;
  esac
done
for cmd in hyperfine python3 bsdtar; do
  command -v "$cmd" >/dev/null || { echo "collisions.sh: $cmd is missing (scripts/install-deps.sh)" >&2; exit 1; }
done
[ -x "$archiver" ] || { echo "collisions.sh: no archiver at $archiver" >&2; exit 1; }

mkdir -p "$work"
work=$(cd "$work" && pwd)
archives=$work/archives-$entries
if [ ! -f "$archives/distinct.7z" ]; then
  mkdir -p "$archives"
  # zipfile writes the same name as often as asked; bsdtar carries every entry over into 7z.
  python3 - "$archives" "$entries" <<'PY'
import sys, warnings, zipfile
warnings.simplefilter("ignore")
folder, count = sys.argv[1], int(sys.argv[2])
for label, name in (("same", lambda i: "same.txt"), ("distinct", lambda i: f"file{i}.txt")):
    with zipfile.ZipFile(f"{folder}/{label}.zip", "w") as archive:
        for i in range(count):
            archive.writestr(name(i), "")
PY
  for label in same distinct; do
    bsdtar -cf "$archives/$label.7z" --format 7zip "@$archives/$label.zip"
    rm "$archives/$label.zip"
  done
fi
ls -l "$archives" >&2

dest=$work/dest
run="'$archiver' x -ibck -or -er"
hyperfine --runs "$runs" --prepare "rm -rf '$dest'" \
  --export-markdown "$work/collisions-$entries.md" \
  -n "same name ($entries)" "$run '$archives/same.7z' '$dest/'" \
  -n "distinct names ($entries)" "$run '$archives/distinct.7z' '$dest/'"

# The same-named run gives every entry its own first free name.
rm -rf "$dest"
eval "$run '$archives/same.7z' '$dest/'"
made=$(find "$dest" -type f | wc -l)
last=$(( entries - 1 ))
if [ "$made" -ne "$entries" ] || [ ! -e "$dest/same($last).txt" ] || [ -e "$dest/same($entries).txt" ]; then
  echo "collisions.sh: the same-named run made $made files, not same.txt .. same($last).txt" >&2
  exit 1
fi
rm -rf "$dest"
cat "$work/collisions-$entries.md"
