#!/usr/bin/env bash
# Makes the benchmark's source tree and packs it in every archive format the archiver reads.
#
#   make_data.sh [-s SIZE_MB] [-S SEED] [-f "FORMATS"] [-l LAYOUT] DIR
#
# DIR/src       the data: about SIZE_MB MB (default 300) of text, incompressible data and many small
#               files in a few folders, the same bytes for the same size and seed.
# DIR/archives  data.zip (deflate), data-stored.zip (no compression), data.7z (LZMA2), data-aes.7z
#               (LZMA2 and 7-Zip's AES, names encrypted too, password "bench-password"), data-mt1.7z
#               (LZMA2 packed on one thread: one block) and data-blocks.7z (LZMA2 in blocks of 64 MB,
#               each decodable on its own, as 7-Zip packs on four cores or more), data.iso
#               (Rock Ridge + Joliet), data-solid.rar (RAR 5, solid), data-vol.part*.rar (RAR 5,
#               volumes of SIZE_MB/6 MB, 50 MB at most). No RAR 4: rar 7 no longer writes it.
# DIR/src.sums  the tree's listing and checksums, which run.sh compares every extraction with.
# LAYOUT: mixed (the default), small-files (a quarter of the bytes in some 20,000 files of 1 to
# 7 KiB), mid-files (files of 64 KiB to 1 MiB) or large-files (a dozen files of 20 to 60 MB);
# make_tree.py says more.
# FORMATS picks some of: zip zip-stored 7z 7z-aes 7z-mt1 7z-blocks iso rar rar-vol (default: all).
set -euo pipefail

size_mb=300
seed=1
layout=mixed
formats="zip zip-stored 7z 7z-aes 7z-mt1 7z-blocks iso rar rar-vol"
while getopts "s:S:f:l:" opt; do
  case $opt in
    s) size_mb=$OPTARG ;;
    S) seed=$OPTARG ;;
    f) formats=$OPTARG ;;
    l) layout=$OPTARG ;;
    *) echo "usage: $0 [-s SIZE_MB] [-S SEED] [-f FORMATS] [-l LAYOUT] DIR" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -eq 1 ] || { echo "usage: $0 [-s SIZE_MB] [-S SEED] [-f FORMATS] [-l LAYOUT] DIR" >&2; exit 2; }
dir=$1
here=$(cd "$(dirname "$0")" && pwd)
export LC_ALL=C.UTF-8

mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
src=$dir/src
archives=$dir/archives

if [ ! -f "$dir/src.done" ] || [ "$(cat "$dir/src.done")" != "$size_mb $seed $layout" ]; then
  echo "make_data: writing ${size_mb} MB of data into $src" >&2
  rm -rf "$src" "$archives" "$dir/src.done"
  python3 "$here/make_tree.py" "$src" "$size_mb" "$seed" "$layout"
  # Fixed times, so that the archives come out the same on every run.
  find "$src" -exec touch -h -d '2024-03-01 12:00:00 UTC' {} +
  "$here/tree_sums.sh" "$src" >"$dir/src.sums"
  echo "$size_mb $seed $layout" >"$dir/src.done"
fi

mkdir -p "$archives"
# A RAR volume set of about six volumes on small trials; 50 MB volumes on the full size.
vol_mb=$(( size_mb / 6 ))
[ "$vol_mb" -ge 1 ] || vol_mb=1
[ "$vol_mb" -le 50 ] || vol_mb=50

pack() {  # pack FORMAT: makes its archive unless it is there already
  local out
  case $1 in
    zip)        out=data.zip ;;
    zip-stored) out=data-stored.zip ;;
    7z)         out=data.7z ;;
    7z-aes)     out=data-aes.7z ;;
    7z-mt1)     out=data-mt1.7z ;;
    7z-blocks)  out=data-blocks.7z ;;
    iso)        out=data.iso ;;
    rar)        out=data-solid.rar ;;
    rar-vol)    out=data-vol.part1.rar ;;
    *) echo "make_data: unknown format $1" >&2; exit 2 ;;
  esac
  [ -f "$archives/$out" ] && return 0
  echo "make_data: packing $1" >&2
  local start=$SECONDS
  (
    cd "$src"
    case $1 in
      zip)        zip -q -r -X -6 "$archives/data.zip" . ;;
      zip-stored) zip -q -r -X -0 "$archives/data-stored.zip" . ;;
      7z)         7zz a -bd -bso0 -t7z -m0=lzma2 -mx=5 "$archives/data.7z" . ;;
      7z-aes)     7zz a -bd -bso0 -t7z -m0=lzma2 -mx=5 -mhe=on -pbench-password "$archives/data-aes.7z" . ;;
      # 7-Zip's LZMA2 encoder splits its stream into blocks (4 x the dictionary, 64 MB at -mx=5)
      # only when it packs several blocks at once, which it does on four cores or more whatever
      # -mmt asks for here; c=64m asks for those blocks on any machine.
      7z-mt1)     7zz a -bd -bso0 -t7z -m0=lzma2 -mx=5 -mmt=1 "$archives/data-mt1.7z" . ;;
      7z-blocks)  7zz a -bd -bso0 -t7z -m0=lzma2:c=64m -mx=5 "$archives/data-blocks.7z" . ;;
      iso)        xorriso -as mkisofs -quiet -R -J -V BENCH -o "$archives/data.iso" . 2>/dev/null ;;
      rar)        rar a -idq -r -s -ma5 -m3 "$archives/data-solid.rar" ./* ;;
      rar-vol)    rar a -idq -r -ma5 -m3 -v${vol_mb}m "$archives/data-vol.rar" ./* ;;
    esac
  )
  echo "make_data: $1 packed in $((SECONDS - start)) s" >&2
}

for f in $formats; do pack "$f"; done
ls -l "$archives" >&2
