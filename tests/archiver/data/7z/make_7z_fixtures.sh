#!/bin/sh
# Makes the 7z fixtures with the filters libarchive's 7z writer cannot produce. Each archive holds
# program.bin (an x86-like pattern: byte 0xE8 followed by the 4-byte little-endian number
# N * 7919 mod 65536, for N = 0..1599) and notes.txt (lines "notes line N", N = 1..400), both
# dated 2021-03-04 05:06:07 UTC, mode 0644.
#   bcj.7z    x86 BCJ + LZMA
#   bcj2.7z   BCJ2 + LZMA (the four-stream x86 filter)
#   delta.7z  Delta:4 + LZMA2
#   folders.7z  LZMA2, not solid: a folder for each file, which threads decode side by side
#   blocks.7z   LZMA2 in blocks of 1 MiB (each beginning with a dictionary reset), which threads
#               decode side by side, with spanning.txt besides (lines "line N of a file across
#               blocks", N = n // 400 for n = 0..119999; 3.9 MB, across the blocks' boundaries)
#   aes_chinese_password.7z  AES-256 (names too, password "密码") over BCJ + LZMA2
# Run here; needs 7zz and python3.
set -eu
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$work" <<'PY'
import sys
folder = sys.argv[1]
program = bytearray()
for n in range(1600):
    program += b"\xE8" + (n * 7919 % 65536).to_bytes(4, "little")
open(folder + "/program.bin", "wb").write(program)
with open(folder + "/notes.txt", "w") as out:
    for n in range(1, 401):
        out.write("notes line %d\n" % n)
with open(folder + "/spanning.txt", "w") as out:
    for n in range(120000):
        out.write("line %d of a file across blocks\n" % (n // 400))
PY
chmod 0644 "$work/program.bin" "$work/notes.txt" "$work/spanning.txt"
touch -d '2021-03-04 05:06:07 UTC' "$work/program.bin" "$work/notes.txt" "$work/spanning.txt"
here=$(pwd)
rm -f bcj.7z bcj2.7z delta.7z folders.7z blocks.7z
(cd "$work" && 7zz a -bso0 -bsp0 "$here/bcj.7z" -m0=BCJ -m1=LZMA program.bin notes.txt)
(cd "$work" && 7zz a -bso0 -bsp0 "$here/bcj2.7z" -m0=BCJ2 -m1=LZMA -m2=LZMA -m3=LZMA -mb0:1 -mb0s1:2 -mb0s2:3 program.bin notes.txt)
(cd "$work" && 7zz a -bso0 -bsp0 "$here/delta.7z" -m0=Delta:4 -m1=LZMA2 program.bin notes.txt)
(cd "$work" && 7zz a -bso0 -bsp0 "$here/folders.7z" -ms=off -mmt=1 -m0=LZMA2 program.bin notes.txt)
(cd "$work" && 7zz a -bso0 -bsp0 "$here/blocks.7z" -mmt=2 -m0=LZMA2:d=1m:c=1m program.bin notes.txt spanning.txt)
# Names 7z keeps in UTF-16 that no single-byte code page holds (Windows reads them in their wide form).
mkdir -p "$work/names/目录"
printf '内容\n' >"$work/names/目录/说明.txt"
touch -d '2021-03-04 05:06:07 UTC' "$work/names/目录/说明.txt" "$work/names/目录"
rm -f chinese_names.7z
(cd "$work/names" && 7zz a -bso0 -bsp0 "$here/chinese_names.7z" 目录)
# 7-Zip AES with encrypted names and a Chinese password ("密码"), over BCJ + LZMA2.
rm -f aes_chinese_password.7z
(cd "$work" && LC_ALL=C.UTF-8 7zz a -bso0 -bsp0 "$here/aes_chinese_password.7z" -p密码 -mhe=on -m0=BCJ -m1=LZMA2 \
  program.bin notes.txt)
