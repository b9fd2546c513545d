#!/usr/bin/env python3
"""Makes methods.zip: one entry per compression method a zip from the field may use.

Entries (made on Unix, mode 0644, 2021-03-04 05:06:06), each holding fixture_text(name):
stored.txt (0), deflate.txt (8), bzip2.txt (12), lzma.txt (14), zstd.txt (93), xz.txt (95).
The zstd data comes from the zstd program; the rest from Python's own modules.
Run here: python3 make_zip_fixtures.py
"""
import bz2
import lzma
import struct
import subprocess
import zlib


def fixture_text(name):
    return "".join("%s line %d: the quick brown fox jumps over the lazy dog\n" % (name, n) for n in range(60)).encode()


def zip_lzma(data):
    # Zip's LZMA: version 9.20, 2-byte properties length, 5 properties bytes, raw LZMA1 stream.
    filters = [{"id": lzma.FILTER_LZMA1, "dict_size": 1 << 16}]
    raw = lzma.compress(data, format=lzma.FORMAT_RAW, filters=filters)
    properties = lzma._encode_filter_properties(filters[0])
    return struct.pack("<BBH", 9, 20, len(properties)) + properties + raw


def compress(method, data):
    if method == 0:
        return data
    if method == 8:
        encoder = zlib.compressobj(9, zlib.DEFLATED, -15)
        return encoder.compress(data) + encoder.flush()
    if method == 12:
        return bz2.compress(data)
    if method == 14:
        return zip_lzma(data)
    if method == 93:
        return subprocess.run(["zstd", "-q", "-c", "-19"], input=data, stdout=subprocess.PIPE, check=True).stdout
    if method == 95:
        return lzma.compress(data, format=lzma.FORMAT_XZ)
    raise ValueError(method)


def main():
    entries = [("stored.txt", 0), ("deflate.txt", 8), ("bzip2.txt", 12), ("lzma.txt", 14), ("zstd.txt", 93), ("xz.txt", 95)]
    dos_time = (5 << 11) | (6 << 5) | 3
    dos_date = ((2021 - 1980) << 9) | (3 << 5) | 4
    body = b""
    directory = b""
    for name, method in entries:
        data = fixture_text(name)
        packed = compress(method, data)
        crc = zlib.crc32(data)
        flags = 0x0002 if method == 14 else 0  # LZMA: the stream has an end marker
        version = 63 if method in (14, 93, 95) else 46 if method == 12 else 20
        offset = len(body)
        body += struct.pack("<IHHHHHIIIHH", 0x04034B50, version, flags, method, dos_time, dos_date, crc,
                            len(packed), len(data), len(name), 0) + name.encode() + packed
        directory += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, (3 << 8) | version, version, flags, method,
                                 dos_time, dos_date, crc, len(packed), len(data), len(name), 0, 0, 0, 0,
                                 0o100644 << 16, offset) + name.encode()
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries), len(entries), len(directory), len(body), 0)
    with open("methods.zip", "wb") as out:
        out.write(body + directory + end)


main()
