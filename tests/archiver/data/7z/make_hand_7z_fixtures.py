#!/usr/bin/env python3
"""Writes the 7z fixtures with coders that Debian 12's 7-Zip (22.01) cannot write: the ARM64
filter (coder 0A, 7-Zip 23 and later) and the zstd coder (04 F7 11 01, written by the 7-Zip
forks that carry zstd). The archives are put together byte by byte: signature header, one packed
stream, and a plain (not compressed) header with one folder of the coder chain.

Each archive holds program.bin (ARM64 code: per step n = 0..1023 a BL, an ADRP, an ADD and a NOP,
see arm64_program) and notes.txt (lines "notes line N", N = 1..400), both dated
2021-03-04 05:06:07 UTC, mode 0644, in that order in one solid folder.
  arm64_lzma2.7z   ARM64 + LZMA2 (liblzma undoes the filter)
  arm64_zstd.7z    ARM64 + zstd (libarchive's own ARM64 decoder undoes it)
  zstd.7z          zstd alone
The ARM64 encoder below is the inverse of the decoder 7-Zip and xz use: BL and ADRP targets are
made relative to the instruction's position, so the filtered program.bin differs from the plain
one in 1695 of its 4096 instructions (the script checks that).

Run here; needs python3 and the zstd command."""

import lzma
import struct
import subprocess
import sys
import zlib

MTIME_UNIX = 1614834367  # 2021-03-04 05:06:07 UTC
MODE = 0o100644


def arm64_program():
    words = []
    for n in range(1024):
        register = n % 29
        words.append(0x94000000 | ((n * 7919 * 3) & 0x03FFFFFF))  # BL
        # ADRP: a page distance within +/-512 MiB (converted by the filter), every eighth one
        # beyond it (left as it is).
        page = 0x40000 + n if n % 8 == 0 else (n * 37) % 0x40000 - 0x20000
        words.append(0x90000000 | ((page & 3) << 29) | (((page >> 2) & 0x7FFFF) << 5) | register)
        words.append(0x91000000 | ((n & 0xFFF) << 10) | (register << 5) | register)  # ADD
        words.append(0xD503201F)  # NOP
    return b"".join(struct.pack("<I", w) for w in words)


def notes_text():
    return "".join("notes line %d\n" % n for n in range(1, 401)).encode()


def arm64_encode(data):
    out = bytearray(data)
    for i in range(0, len(out) - 3, 4):
        instr = struct.unpack_from("<I", out, i)[0]
        pc = i
        if instr >> 26 == 0x25:  # BL
            instr = 0x94000000 | ((instr + (pc >> 2)) & 0x03FFFFFF)
        elif instr & 0x9F000000 == 0x90000000:  # ADRP
            addr = ((instr >> 29) & 3) | ((instr >> 3) & 0x1FFFFC)
            if (addr + 0x020000) & 0x1C0000:
                continue
            addr = (addr + (pc >> 12)) & 0xFFFFFFFF
            instr &= 0x9000001F
            instr |= (addr & 3) << 29
            instr |= (addr & 0x03FFFC) << 3
            instr |= (-(addr & 0x020000)) & 0xE00000
        else:
            continue
        struct.pack_into("<I", out, i, instr)
    return bytes(out)


def number(value):
    """7z's variable-length UINT64: the count of leading one bits of the first byte says how many
    little-endian bytes follow; the rest of the first byte holds the highest bits."""
    for extra in range(8):
        if value < 1 << (7 * (extra + 1)):
            first = (0xFF << (8 - extra)) & 0xFF | (value >> (8 * extra))
            return bytes([first]) + (value & ((1 << (8 * extra)) - 1)).to_bytes(extra, "little")
    return b"\xFF" + value.to_bytes(8, "little")


def lzma2(data):
    dictionary = 1 << 16  # LZMA2 property byte 8: (2 | 0) << (8 / 2 + 11)
    packed = lzma.compress(data, format=lzma.FORMAT_RAW,
                           filters=[{"id": lzma.FILTER_LZMA2, "dict_size": dictionary, "preset": 9}])
    return packed, bytes([8])


def zstd(data):
    packed = subprocess.run(["zstd", "-q", "-19", "-c"], input=data, stdout=subprocess.PIPE, check=True).stdout
    # The forks' properties: zstd's major and minor version, the level, two reserved bytes.
    return packed, bytes([1, 5, 19, 0, 0])


LZMA2_ID = b"\x21"
ZSTD_ID = b"\x04\xF7\x11\x01"
ARM64_ID = b"\x0A"


def coder(method_id, properties=b""):
    flags = len(method_id) | (0x20 if properties else 0)
    return bytes([flags]) + method_id + (number(len(properties)) + properties if properties else b"")


def archive(files, compress, method_id, arm64):
    plain = b"".join(data for _, data in files)
    unpacked = arm64_encode(plain) if arm64 else plain
    packed, properties = compress(unpacked)

    # One folder. With the filter the decompressor is coder 0 and the filter coder 1; the bond
    # feeds coder 0's output (out 0) into coder 1's input (in 1); in 0 reads the packed stream.
    if arm64:
        folder = number(2) + coder(method_id, properties) + coder(ARM64_ID) + number(1) + number(0)
        unpack_sizes = number(len(plain)) + number(len(plain))
    else:
        folder = number(1) + coder(method_id, properties)
        unpack_sizes = number(len(plain))

    header = b"\x01"  # Header
    header += b"\x04"  # MainStreamsInfo
    header += b"\x06" + number(0) + number(1) + b"\x09" + number(len(packed)) + b"\x00"  # PackInfo
    header += b"\x07\x0B" + number(1) + b"\x00" + folder + b"\x0C" + unpack_sizes + b"\x00"  # UnPackInfo
    header += b"\x08\x0D" + number(len(files))  # SubStreamsInfo: streams in the folder
    header += b"\x09" + b"".join(number(len(data)) for _, data in files[:-1])
    header += b"\x0A\x01" + b"".join(struct.pack("<I", zlib.crc32(data)) for _, data in files)
    header += b"\x00\x00"

    names = b"".join(name.encode("utf-16-le") + b"\0\0" for name, _ in files)
    filetime = (MTIME_UNIX + 11644473600) * 10000000
    times = b"\x01\x00" + struct.pack("<Q", filetime) * len(files)
    # FILE_ATTRIBUTE_ARCHIVE, and the Unix mode in the high half (0x8000 says it is there).
    attributes = b"\x01\x00" + struct.pack("<I", 0x8000 | 0x20 | (MODE << 16)) * len(files)
    header += b"\x05" + number(len(files))
    header += b"\x11" + number(len(names) + 1) + b"\x00" + names
    header += b"\x14" + number(len(times)) + times
    header += b"\x15" + number(len(attributes)) + attributes
    header += b"\x00\x00"

    start_header = struct.pack("<QQI", len(packed), len(header), zlib.crc32(header))
    signature = b"7z\xBC\xAF\x27\x1C\x00\x04" + struct.pack("<I", zlib.crc32(start_header)) + start_header
    return signature + packed + header


def main():
    program = arm64_program()
    files = [("program.bin", program), ("notes.txt", notes_text())]
    # The filter must change the bytes, or a reader that skips it would pass as well.
    encoded = arm64_encode(program)
    changed = sum(encoded[i:i + 4] != program[i:i + 4] for i in range(0, len(program), 4))
    # Every BL but the first (at position 0) and the in-range ADRPs from the second 4 KiB page on:
    # 1695 of the 4096 instructions.
    if changed < 1600:
        sys.exit("the ARM64 filter changed only %d instructions" % changed)
    for name, compress, method_id, arm64 in [("arm64_lzma2.7z", lzma2, LZMA2_ID, True),
                                             ("arm64_zstd.7z", zstd, ZSTD_ID, True),
                                             ("zstd.7z", zstd, ZSTD_ID, False)]:
        with open(name, "wb") as out:
            out.write(archive(files, compress, method_id, arm64))


if __name__ == "__main__":
    main()
