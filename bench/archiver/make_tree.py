#!/usr/bin/env python3
"""Writes the benchmark's source tree: make_tree.py DIR SIZE_MB SEED [LAYOUT].

LAYOUT mixed (the default): about 40% of the bytes are text (a few large files and many
middle-sized ones), 40% incompressible data (a few large files), 20% many small files of 64 bytes
to 16 KB spread over two levels of folders. LAYOUT small-files: a quarter of the bytes in small
files of 1 to 7 KiB (some 20,000 at 300 MB) in three levels of folders, some with Chinese names,
where the cost per file decides; the rest text and incompressible data as in mixed. LAYOUT
mid-files: every byte in files of 64 KiB to 1 MiB (some 600 per 300 MB), half text, half
incompressible, in folders of 50, where an extractor that decodes several entries at once can keep
every core busy. LAYOUT large-files: six to a dozen files of 20 to 60 MB, text and incompressible
data, where each entry is one long stream. All: an empty folder and a deep folder with a Chinese
name. The same size, seed and layout always give the same bytes.
"""
import os
import random
import sys

root, size_mb, seed = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
layout = sys.argv[4] if len(sys.argv) > 4 else "mixed"
if layout not in ("mixed", "small-files", "mid-files", "large-files"):
    sys.exit(f"make_tree: unknown layout {layout}")
rng = random.Random(seed)
total = size_mb * 1024 * 1024
MB = 1024 * 1024

# Text: words of English-like letter frequencies, picked with a Zipf law, in lines; files are made
# of lines drawn from a pool, which compresses about as well as logs and prose do.
letters = "etaoinshrdlcumwfgypbvkjxqz"
letter_weights = [12, 9, 8, 7.5, 7, 6.7, 6.3, 6, 5.9, 4.2, 4, 2.8, 2.8, 2.4, 2.4, 2.2, 2, 2, 1.9,
                  1.5, 1, 0.8, 0.15, 0.15, 0.1, 0.07]
vocab = ["".join(rng.choices(letters, letter_weights, k=rng.randint(1, 11))) for _ in range(8000)]
word_weights = [1.0 / (i + 1) for i in range(len(vocab))]
pool = []
for _ in range(40000):
    words = rng.choices(vocab, word_weights, k=rng.randint(4, 18))
    words[0] = words[0].capitalize()
    pool.append(" ".join(words) + rng.choice([".", ".", ".", ",", ";", "?", ":"]) + "\n")


def text(size):
    out, n = [], 0
    while n < size:
        lines = rng.choices(pool, k=2000)
        out.extend(lines)
        n += sum(map(len, lines))
    return "".join(out).encode()[:size]


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def write_random(path, size):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        left = size
        while left > 0:
            n = min(left, 4 * MB)
            f.write(rng.randbytes(n))
            left -= n


def split(budget, lo, hi):
    """Sizes between lo and hi that add up to budget (the last one may be smaller)."""
    sizes = []
    while budget > 0:
        s = min(budget, rng.randint(lo, hi))
        sizes.append(s)
        budget -= s
    return sizes




def finish():
    os.makedirs(f"{root}/empty folder", exist_ok=True)
    write(f"{root}/深层/a/b/c/d/e/f/说明.txt", text(3000))


if layout == "mid-files":
    for i, s in enumerate(split(total, 64 * 1024, 1 * MB)):
        folder = f"{root}/parts/p{i // 50:02d}"
        if i % 2:
            write(f"{folder}/part-{i:04d}.txt", text(s))
        else:
            write_random(f"{folder}/part-{i:04d}.bin", s)
    finish()
    sys.exit(0)
if layout == "large-files":
    for i, s in enumerate(split(total, 20 * MB, 60 * MB)):
        if i % 2:
            write(f"{root}/large/file-{i:02d}.txt", text(s))
        else:
            write_random(f"{root}/large/file-{i:02d}.bin", s)
    finish()
    sys.exit(0)

small_share = 0.25 if layout == "small-files" else 0.2
text_bytes = int(total * (1 - small_share) / 2)
random_bytes = int(total * (1 - small_share) / 2)
small_bytes = total - text_bytes - random_bytes

# Large text files, then middle-sized ones in chapter folders.
for i, s in enumerate(split(text_bytes * 6 // 10, 2 * MB, 10 * MB)):
    write(f"{root}/text/log-{i:03d}.txt", text(s))
for i, s in enumerate(split(text_bytes - text_bytes * 6 // 10, 20 * 1024, 1 * MB)):
    write(f"{root}/docs/chapter-{i // 20:02d}/section {i % 20:02d}.txt", text(s))

# Incompressible data: a few large files and some of a few MB.
big = random_bytes * 8 // 10
for i, s in enumerate(split(big, 8 * MB, 60 * MB)):
    write_random(f"{root}/media/video-{i:02d}.bin", s)
for i, s in enumerate(split(random_bytes - big, 256 * 1024, 4 * MB)):
    write_random(f"{root}/media/clips/clip-{i:03d}.dat", s)

# Many small files, half text, half binary.
if layout == "mixed":
    for i, s in enumerate(split(small_bytes, 64, 16 * 1024)):
        folder = f"{root}/small/d{i % 16:02d}/e{(i // 16) % 8}"
        if i % 2:
            write(f"{folder}/f{i:06d}.txt", text(s))
        else:
            write(f"{folder}/f{i:06d}.bin", rng.randbytes(s))
else:
    names = ["资料", "图片", "文档", "备份", "设置"]
    for i, s in enumerate(split(small_bytes, 1024, 7 * 1024)):
        top = f"d{i % 20:02d}" if i % 5 else names[i % len(names)]
        folder = f"{root}/small/{top}/e{(i // 20) % 10}/g{(i // 200) % 5}"
        stem = f"f{i:06d}" if i % 7 else f"文件{i:06d}"
        if i % 2:
            write(f"{folder}/{stem}.txt", text(s))
        else:
            write(f"{folder}/{stem}.bin", rng.randbytes(s))

finish()
