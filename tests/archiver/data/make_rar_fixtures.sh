#!/bin/sh
# Regenerates the RAR 5 fixtures in rar5/ with RARLAB's rar (Debian non-free package "rar").
# The tests do not run this script; they read the committed archives. Contents are deterministic,
# the archives themselves differ from run to run only in rar's own metadata.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
out="$here/rar5"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

mkdir -p "$out"
rm -f "$out"/*.rar "$out"/*.r[0-9][0-9]

# -idq: quiet, -cfg-: ignore any user configuration, -y: assume yes.
rar_add() { rar a -idq -cfg- -y "$@"; }

# Incompressible but reproducible bytes.
noise() {
    openssl enc -aes-128-ctr -nosalt -K 000102030405060708090a0b0c0d0e0f -iv 00 \
        -in /dev/zero 2>/dev/null | head -c "$1"
}

# Every file gets the same modification time, 2021-03-04 05:06:07 UTC.
fix_times() { find "$1" -exec env TZ=UTC touch -h -t 202103040506.07 {} +; }

src="$work/src"
mkdir -p "$src/docs"
cd "$src"
printf 'Hello, RAR 5!\n' > hello.txt
printf 'line one\nline two\n' > docs/readme.txt
printf 'do not change me\n' > readonly.txt
printf '#!/bin/sh\necho run\n' > run.sh
printf '中文内容\n' > 中文名.txt
chmod 0644 hello.txt docs/readme.txt 中文名.txt
chmod 0444 readonly.txt
chmod 0755 run.sh
fix_times "$src"

# plain.rar: a folder, plain files, a read-only file, an executable, a Chinese name.
rar_add -m3 -s- "$out/plain.rar" hello.txt docs readonly.txt run.sh 中文名.txt

# solid.rar: similar files compressed as one stream.
mkdir -p "$work/solid"
cd "$work/solid"
for name in a b c d; do
    i=0
    while [ $i -lt 60 ]; do printf 'solid %s line %d: the quick brown fox\n' "$name" "$i"; i=$((i + 1)); done > "$name.txt"
done
fix_times "$work/solid"
rar_add -m5 -s "$out/solid.rar" a.txt b.txt c.txt d.txt

# vol.part1.rar ...: a file that spans three volumes, then a small file.
mkdir -p "$work/vol"
cd "$work/vol"
noise 20000 > noise.bin
printf 'after the big one\n' > after.txt
fix_times "$work/vol"
rar_add -m0 -v8k "$out/vol.rar" noise.bin after.txt

# oldvol.rar, oldvol.r00, ...: the old volume naming scheme (rar 7 no longer writes it, so the
# volumes of a new set are renamed; unrar finds the next volume by name).
mkdir -p "$work/oldvol"
cd "$work/oldvol"
noise 12000 > noise.bin
fix_times "$work/oldvol"
rar_add -m0 -v5k "$work/oldvol/set.rar" noise.bin
mv set.part1.rar "$out/oldvol.rar"
mv set.part2.rar "$out/oldvol.r00"
mv set.part3.rar "$out/oldvol.r01"

# encrypted.rar: a plain file, an encrypted one, another plain one.
cd "$src"
printf 'top secret\n' > secret.txt
fix_times "$src"
rar_add "$out/encrypted.rar" hello.txt
rar_add -pSecret "$out/encrypted.rar" secret.txt
rar_add "$out/encrypted.rar" docs/readme.txt

# headers.rar: names and data encrypted.
rar_add -hpSecret "$out/headers.rar" hello.txt

# links.rar: a symbolic link to a file, one to a folder, one with an absolute target, a hard
# link, and a file stored as a reference to an identical earlier file.
mkdir -p "$work/links/docs"
cd "$work/links"
printf 'Hello, RAR 5!\n' > hello.txt
printf 'line one\nline two\n' > docs/readme.txt
noise 300 > original.bin
cp original.bin copy.bin
ln -s hello.txt link.txt
ln -s docs dirlink
ln -s /etc/hostname abslink
ln hello.txt hard.txt
fix_times "$work/links"
rar_add -ol -oh -oi1:1 -s- "$out/links.rar" hello.txt docs original.bin copy.bin link.txt dirlink abslink hard.txt

# corrupt.rar: two stored files; one byte of the first file's data is flipped, so that file fails
# its checksum while the second is intact.
mkdir -p "$work/corrupt"
cd "$work/corrupt"
printf 'first file: CORRUPT-HERE and more text\n' > first.txt
printf 'second file is fine\n' > second.txt
fix_times "$work/corrupt"
rar_add -m0 -s- "$work/corrupt/corrupt.rar" first.txt second.txt
perl -0777 -pi -e 's/CORRUPT-HERE/CORRUPT-HERf/ or die "marker not found\n"' "$work/corrupt/corrupt.rar"
cp "$work/corrupt/corrupt.rar" "$out/corrupt.rar"



# rar4/gbk_names.rar: an old-style archive (RAR 2.0 headers, stored data, made on Windows) whose
# names are 8-bit GBK without Unicode names, as Chinese Windows archivers wrote them. rar can no
# longer write this format, so it is put together byte by byte.
python3 - "$here/rar4/gbk_names.rar" <<'PY'
import struct, sys, zlib

def block(head_type, flags, body, data=b""):
    size = 7 + len(body)
    rest = struct.pack("<BHH", head_type, flags, size) + body
    return struct.pack("<H", zlib.crc32(rest) & 0xFFFF) + rest + data

def file_block(name, data, attributes, dos_time=0x52642866):  # 2021-03-04 05:03:12 local
    body = struct.pack("<IIBIIBBHI", len(data), len(data), 2, zlib.crc32(data), dos_time, 20, 0x30,
                       len(name), attributes) + name
    return block(0x74, 0x8000, body, data)

archive = b"Rar!\x1a\x07\x00"
archive += block(0x73, 0, struct.pack("<HI", 0, 0))
archive += file_block("中文.txt".encode("gbk"), "中文内容\r\n".encode("gbk"), 0x20)
archive += file_block("目录\\说明.txt".encode("gbk"), b"read me\r\n", 0x21)  # read-only
archive += block(0x7B, 0x4000, b"")
open(sys.argv[1], "wb").write(archive)

# rar4/big5_names.rar, rar4/shift_jis_names.rar, rar4/cp949_names.rar: the same from Traditional
# Chinese, Japanese and Korean Windows. In the first two the second byte of some characters is 0x5C
# ("\\"): 許 B3 5C, 功 A5 5C, 蓋 BB 5C in Big5; ソ 83 5C, 表 95 5C in Shift_JIS.
here = sys.argv[1].rsplit("/", 1)[0]
for file_name, encoding, folder, name in (("big5_names.rar", "cp950", "說明", "許功蓋.txt"),
                                          ("shift_jis_names.rar", "cp932", "ソフト", "表示.txt"),
                                          ("cp949_names.rar", "cp949", "사진", "한국어.txt")):
    archive = b"Rar!\x1a\x07\x00"
    archive += block(0x73, 0, struct.pack("<HI", 0, 0))
    archive += file_block((folder + "\\" + name).encode(encoding), name.encode("utf-8"), 0x20)
    archive += block(0x7B, 0x4000, b"")
    open(here + "/" + file_name, "wb").write(archive)
PY
ls -l "$out" "$here"/rar4/*_names.rar
