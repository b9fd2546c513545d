#!/usr/bin/env bash
# Regenerates the seed corpus in corpus/<target>/ with zip, 7zz, xorriso and rar, plus a few small
# fixtures of tests/archiver/data. run.sh does not call this: it uses the committed seeds. Every
# seed stays at a few KB (ISO seeds leave out the 32 KiB system area, which the target puts back).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
data="$root/tests/archiver/data"
corpus="$here/corpus"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for target in zip_central_directory rar4_links rar4_names rar_volumes name_cleaning unzip_to_folder \
    archive_zip archive_7z archive_iso archive_rar; do
    rm -rf "${corpus:?}/$target"
    mkdir -p "$corpus/$target"
done

# A small tree: plain and executable files, a read-only file, a folder, a link, a Chinese name.
src="$work/src"
mkdir -p "$src/docs/deep"
cd "$src"
printf 'hello\n' > hello.txt
printf 'line one\nline two\n' > docs/readme.txt
printf 'deep\n' > docs/deep/x.txt
printf '#!/bin/sh\necho run\n' > run.sh
printf 'keep\n' > readonly.txt
printf '中文\n' > 中文名.txt
ln -s docs/readme.txt link.txt
chmod 0755 run.sh
chmod 0444 readonly.txt
find . -exec env TZ=UTC touch -h -t 202103040506.07 {} +

# zip: deflated, stored, with links kept, zip64 records, an archive comment.
zip -q -X -r "$work/plain.zip" hello.txt docs run.sh readonly.txt 中文名.txt
zip -q -0 -r "$work/stored.zip" hello.txt docs
zip -q -y "$work/links.zip" link.txt hello.txt
zip -q -fz "$work/zip64.zip" hello.txt docs/readme.txt
zip -q "$work/comment.zip" hello.txt
printf 'a comment\n' | zip -q -z "$work/comment.zip" >/dev/null
# Names no zip tool writes: climbing out, absolute, backslashes, a drive letter, GBK bytes without
# the UTF-8 flag, a name given twice, a folder entry with Unix mode bits.
python3 - "$work" <<'PY'
import sys, zipfile
work = sys.argv[1]
with zipfile.ZipFile(work + "/names.zip", "w", zipfile.ZIP_DEFLATED) as z:
    for name in ["../up.txt", "/abs.txt", "a\\b\\c.txt", "C:\\d.txt", "same.txt", "same.txt", "./dot/./x.txt"]:
        z.writestr(zipfile.ZipInfo(name), b"x")
    info = zipfile.ZipInfo("folder/")
    info.create_system = 3
    info.external_attr = (0o40755 << 16) | 0x10
    z.writestr(info, b"")
    info = zipfile.ZipInfo("setuid")
    info.create_system = 3
    info.external_attr = 0o104755 << 16
    z.writestr(info, b"#!/bin/sh\n")
PY
# A GBK name without the UTF-8 flag: a placeholder of the same length, replaced in the local header
# and the central directory alike.
python3 - "$work" <<'PY'
import sys, zipfile, io
work = sys.argv[1]
gbk = "中文.txt".encode("gb18030")
buffer = io.BytesIO()
with zipfile.ZipFile(buffer, "w") as z:
    z.writestr(zipfile.ZipInfo("P" * len(gbk)), b"gbk name")
data = buffer.getvalue().replace(b"P" * len(gbk), gbk)
open(work + "/gbk.zip", "wb").write(data)
PY
# Links that each name the one before twice (L1 → L0/L0, …): resolving them naively doubles the
# work with every link.
python3 - "$work" <<'PY'
import stat, sys, zipfile
def entry(name):
    return zipfile.ZipInfo(name, date_time=(2021, 3, 4, 5, 6, 8))
def link(z, name, target):
    info = entry(name)
    info.create_system = 3
    info.external_attr = (stat.S_IFLNK | 0o777) << 16
    z.writestr(info, target)
with zipfile.ZipFile(sys.argv[1] + "/link_chain.zip", "w") as z:
    z.writestr(entry("file.txt"), "x\n")
    link(z, "L0", ".")
    for n in range(1, 12):
        link(z, "L%d" % n, "L%d/L%d" % (n - 1, n - 1))
    link(z, "through", "L11/file.txt")
    link(z, "out", "L3/../../x")
PY
cp "$work/link_chain.zip" "$corpus/archive_zip/"
for zip in plain stored links zip64 comment names gbk; do
    for target in zip_central_directory unzip_to_folder archive_zip; do
        cp "$work/$zip.zip" "$corpus/$target/$zip.zip"
    done
done

# 7z: LZMA2, copy, links kept, encrypted (headers too; data alone with a plain header, where the AES
# coders' properties lie open; BCJ2 with an AES coder per stream); BCJ from the archiver's fixtures.
cd "$src"
7zz a -bso0 -bsp0 "$work/plain.7z" hello.txt docs run.sh readonly.txt 中文名.txt
7zz a -bso0 -bsp0 -mx0 "$work/copy.7z" hello.txt docs
7zz a -bso0 -bsp0 -snl "$work/links.7z" link.txt hello.txt
7zz a -bso0 -bsp0 -psecret -mhe=on "$work/encrypted.7z" hello.txt
7zz a -bso0 -bsp0 -psecret -mhc=off "$work/encrypted-data.7z" hello.txt docs
7zz a -bso0 -bsp0 -psecret -mhc=off -mf=BCJ2 "$work/encrypted-bcj2.7z" hello.txt run.sh
7zz a -bso0 -bsp0 -ms=on -mx9 "$work/solid.7z" hello.txt docs run.sh
cp "$work"/*.7z "$data/7z/bcj.7z" "$corpus/archive_7z/"

# iso: a file, a folder, a zisofs file (Rock Ridge ZF; its last block all zeros, stored as two
# equal pointers); written here field by field (no tool makes images this small).
iso_seed() {
    python3 - "$1" "$2" <<'PY'
import struct, sys, zlib
def both16(v): return struct.pack("<H", v) + struct.pack(">H", v)
def both32(v): return struct.pack("<I", v) + struct.pack(">I", v)
def record(name, extent, length, is_dir, system_use=b""):
    r = bytes(2) + both32(extent) + both32(length) + bytes([121, 3, 4, 5, 6, 7, 0])
    r += bytes([2 if is_dir else 0, 0, 0]) + both16(1) + bytes([len(name)]) + name
    r += bytes(len(r) % 2) + system_use
    r += bytes(len(r) % 2)
    return bytes([len(r)]) + r[1:]
def zisofs(data):
    # Header: magic, size, header size / 4, log2 of the block size (32 KiB); then the pointers.
    blocks = [data[at:at + 32768] for at in range(0, len(data), 32768)]
    stored = [b"" if block == bytes(len(block)) else zlib.compress(block) for block in blocks]
    at = 16 + 4 * (len(blocks) + 1)
    pointers = [at]
    for block in stored:
        at += len(block)
        pointers.append(at)
    head = b"\x37\xe4\x53\x96\xc9\xdb\xd6\x07" + struct.pack("<IBB", len(data), 4, 15) + bytes(2)
    return head + b"".join(struct.pack("<I", p) for p in pointers) + b"".join(stored)
def pvd(root):
    p = bytearray(2048)
    p[0:8] = b"\x01CD001\x01\x00"
    p[8:72] = b" " * 32 + b"FUZZ".ljust(32)
    p[80:88] = both32(24)
    p[120:132] = both16(1) + both16(1) + both16(2048)
    p[132:140] = both32(10)
    p[140:144] = struct.pack("<I", 18)
    p[148:152] = struct.pack(">I", 18)
    p[156:190] = root
    p[190:813] = b" " * 623
    for at in (813, 830, 847, 864):
        p[at:at + 17] = b"2021030405060700\0"
    p[881] = 1
    return bytes(p)
kind, out = sys.argv[1], sys.argv[2]
root = record(b"\0", 18, 2048, True)
sectors = {16: pvd(root), 17: b"\xffCD001\x01"}
if kind == "file":
    sectors[18] = root + record(b"\x01", 18, 2048, True) + record(b"HELLO.TXT;1", 19, 6, False)
    sectors[19] = b"hello\n"
elif kind == "zisofs":
    # Rock Ridge: SP in the root's first record, an entry in every record (TF, no times), and ZF
    # ("pz", header size / 4, log2 of the block size, the size once uncompressed) in the file's.
    data = b"hello zisofs\n" * 2600 + bytes(32768)
    body = zisofs(data)
    zf = b"ZF\x10\x01pz\x04\x0f" + both32(len(data))
    sp = b"SP\x07\x01\xbe\xef\x00"
    tf = b"TF\x05\x01\x00"
    sectors[18] = record(b"\0", 18, 2048, True, sp + tf) + record(b"\x01", 18, 2048, True, tf) + \
        record(b"Z.TXT;1", 19, len(body), False, zf)
    sectors[19] = body
else:
    sectors[18] = root + record(b"\x01", 18, 2048, True) + record(b"A.TXT;1", 19, 2, False) + record(b"SUB", 20, 2048, True)
    sectors[19] = b"x\n"
    sectors[20] = record(b"\0", 20, 2048, True) + record(b"\x01", 18, 2048, True) + record(b"X.TXT;1", 19, 2, False)
image = bytearray((max(sectors) - 15) * 2048)
for sector, data in sectors.items():
    image[(sector - 16) * 2048:(sector - 16) * 2048 + len(data)] = data
open(out, "wb").write(bytes(image).rstrip(b"\0"))
PY
}
iso_seed file "$corpus/archive_iso/file.iso"
iso_seed tree "$corpus/archive_iso/tree.iso"
iso_seed zisofs "$corpus/archive_iso/zisofs.iso"

# RAR 4, which rar no longer writes: a link and a stored file, written here block by block.
rar4_seed() {
    python3 - "$1" <<'PY'
import struct, sys, zlib
def block(kind, flags, body, data=b""):
    head = struct.pack("<BHH", kind, flags, 7 + len(body)) + body
    return struct.pack("<H", zlib.crc32(head) & 0xFFFF) + head + data
def stored(name, data, attributes):
    body = struct.pack("<IIBIIBBHI", len(data), len(data), 3, zlib.crc32(data), 0x52643000, 20, 0x30,
                       len(name), attributes) + name
    return block(0x74, 0x8000, body, data)
archive = b"Rar!\x1a\x07\x00" + block(0x73, 0, bytes(6))
archive += stored(b"link.txt", b"docs/readme.txt", 0o120777)
archive += stored(b"docs/readme.txt", b"line one\n", 0o100644)
archive += block(0x7B, 0x4000, b"")
open(sys.argv[1], "wb").write(archive)
PY
}
rar4_seed "$work/link4.rar"

# RAR 4 names in GBK whose second byte is 0x5C ("淺" is 9C 5C, "嘰" 87 5C), beside a "\" separator.
python3 - "$work/gbk_trail_5c.rar" <<'PY'
import struct, sys, zlib
def block(kind, flags, body, data=b""):
    head = struct.pack("<BHH", kind, flags, 7 + len(body)) + body
    return struct.pack("<H", zlib.crc32(head) & 0xFFFF) + head + data
def stored(name, data):
    body = struct.pack("<IIBIIBBHI", len(data), len(data), 2, zlib.crc32(data), 0x5A000000, 20, 0x30,
                       len(name), 0x20) + name
    return block(0x74, 0x8000, body, data)
gbk = lambda text: text.encode("gbk")
archive = b"Rar!\x1a\x07\x00" + block(0x73, 0, bytes(6))
archive += stored(gbk("目录") + b"\\" + gbk("淺") + b".txt", b"shallow\n")
archive += stored(gbk("嘰") + b".txt", b"chirp\n")
archive += stored(b"plain\\a.txt", b"a\n")
archive += block(0x7B, 0x4000, b"")
open(sys.argv[1], "wb").write(archive)
PY
cp "$work/gbk_trail_5c.rar" "$corpus/archive_rar/"
cp "$work/gbk_trail_5c.rar" "$data/rar4/gbk_names.rar" "$data/rar4/test_read_format_rar.rar" \
    "$data/rar4/test_read_format_rar_windows.rar" "$corpus/rar4_names/"

# rar: RAR 5 with links kept, solid, encrypted headers; RAR 4 from above and the tests' fixtures.
rar_add() { rar a -idq -cfg- -y "$@"; }
cd "$src"
rar_add -ol "$work/rar5.rar" hello.txt docs run.sh link.txt readonly.txt 中文名.txt
rar_add -s "$work/solid.rar" hello.txt docs
rar_add -hpsecret "$work/encrypted.rar" hello.txt
cp "$work"/link4.rar "$work"/rar5.rar "$work"/solid.rar "$work"/encrypted.rar "$corpus/archive_rar/"
cp "$data/rar5/links.rar" "$data/rar5/headers.rar" "$data/rar4/gbk_names.rar" \
    "$data/rar4/test_read_format_rar_unicode.rar" "$corpus/archive_rar/"

# rar4_links: CRC-32 and size of the link's target, then a RAR 4 volume holding the link.
python3 - "$work/link4.rar" "$corpus/rar4_links/link4" <<'PY'
import sys, struct, zlib
target = b"docs/readme.txt"
volume = open(sys.argv[1], "rb").read()
open(sys.argv[2], "wb").write(struct.pack("<IH", zlib.crc32(target), len(target) - 1) + volume)
PY
python3 - "$data/rar4/test_read_format_rar.rar" "$corpus/rar4_links/libarchive_sample" <<'PY'
import sys, struct, zlib
target = b"test.txt"
volume = open(sys.argv[1], "rb").read()
open(sys.argv[2], "wb").write(struct.pack("<IH", zlib.crc32(target), len(target) - 1) + volume)
PY

# rar_volumes: a name, a newline, then the first 64 and the last 256 bytes of a volume, which is
# all the header readers look at.
volume_seed() {
    python3 - "$1" "$2" "$3" <<'PY'
import sys
name, volume, out = sys.argv[1], open(sys.argv[2], "rb").read(), sys.argv[3]
body = volume if len(volume) <= 320 else volume[:64] + volume[-256:]
open(out, "wb").write(name.encode() + b"\n" + body)
PY
}
volume_seed vol.part1.rar "$data/rar5/vol.part1.rar" "$corpus/rar_volumes/rar5_part1"
volume_seed vol.part2.rar "$data/rar5/vol.part2.rar" "$corpus/rar_volumes/rar5_part2"
volume_seed vol.part3.rar "$data/rar5/vol.part3.rar" "$corpus/rar_volumes/rar5_part3"
volume_seed oldvol.rar "$data/rar5/oldvol.rar" "$corpus/rar_volumes/rar5_oldvol"
volume_seed oldvol.r00 "$data/rar5/oldvol.r00" "$corpus/rar_volumes/rar5_oldvol_r00"
volume_seed x.part0001.rar "$data/rar4/test_read_format_rar_multivolume.part0001.rar" "$corpus/rar_volumes/rar4_part1"
volume_seed X.PART0004.RAR "$data/rar4/test_read_format_rar_multivolume.part0004.rar" "$corpus/rar_volumes/rar4_part4"
volume_seed plain.rar "$data/rar5/plain.rar" "$corpus/rar_volumes/rar5_plain"
volume_seed notes.part2.rar "$data/rar4/test_read_format_rar.rar" "$corpus/rar_volumes/rar4_plain"

# name_cleaning: stored names, some not UTF-8.
python3 - "$corpus/name_cleaning" <<'PY'
import sys
out = sys.argv[1]
names = {
    "climb": b"../../etc/passwd",
    "backslashes": b"..\\..\\Windows\\x.txt",
    "drive": b"C:\\x\\y.txt",
    "absolute": b"/abs/./x//y",
    "dots": b"a/./b/../c/.",
    "gbk": "中文目录/文件.txt".encode("gb18030"),
    "gb18030_four_bytes": "😀/名".encode("gb18030"),
    "utf8": "中文目录/文件.txt".encode(),
    "invalid": b"\xff\xfe\x80abc\xc0\xaf",
    "overlong": b"\xe0\x80\xaf/x",
    "surrogate": b"\xed\xa0\x80.txt",
    "extension": b"a.tar.gz",
    "hidden": b".bashrc",
}
for name, data in names.items():
    open(out + "/" + name, "wb").write(data)
PY

# unzip_to_folder also gets the archiver bundle's shape: one folder with a program in it.
cd "$src"
zip -q -X "$work/bundle.zip" run.sh
cp "$work/bundle.zip" "$corpus/unzip_to_folder/bundle.zip"

du -sh "$corpus"/*
