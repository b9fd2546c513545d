#!/bin/sh
# Makes zisofs.iso: a disc whose files are zisofs-compressed by xorriso (libarchive's own zisofs
# writer damages blocks that compress poorly, so the tests cannot make this one themselves).
# Contents: text.txt (lines "zisofs line N", N = 1..6000) and random.bin (8000 bytes from a fixed
# seed, which compress poorly). Run here; needs xorriso and python3.
set -eu
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/tree"
python3 - "$work/tree" <<'PY'
import random, sys
folder = sys.argv[1]
with open(folder + "/text.txt", "w") as out:
    for n in range(1, 6001):
        out.write("zisofs line %d\n" % n)
generator = random.Random(20240601)
with open(folder + "/random.bin", "wb") as out:
    out.write(bytes(generator.getrandbits(8) for _ in range(8000)))
PY
touch -d '2021-03-04 05:06:07 UTC' "$work/tree/text.txt" "$work/tree/random.bin"
rm -f zisofs.iso
xorriso -outdev zisofs.iso -padding 0 -map "$work/tree" / -set_filter_r --zisofs / -- -commit >/dev/null 2>&1
