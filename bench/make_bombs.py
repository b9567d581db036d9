#!/usr/bin/env python3
"""Decompression bombs for bench/bombs.sh: tiny files whose headers declare
pictures of W x H pixels.

  make_bombs.py DIR [W H]      (default 65535 65535)

Writes into DIR:
  grey-WxH.tga  a greyscale TARGA header and nothing else (18 bytes); the
                reader takes missing pixels as white, so it is a whole picture
  lzw-WxH.gif   a GIF whose LZW data is valid and grows every code by one
                byte, then ends: a few hundred bytes
  pal-WxH.bmp   an 8-bit Windows BMP header with a two-colour table and no rows
  grey-WxH.jpg  a small greyscale baseline JPEG (made by cjpeg) with the
                frame header's size changed to W x H, each side at most
                65500 (the JPEG library refuses more itself; the name keeps
                the size asked for)
  rgb-WxH.png   an RGB PNG header with 64 KB of zero rows deflated to a few
                hundred bytes
"""
import os
import struct
import subprocess
import sys
import zlib


def targa(w, h):
    # No ID, no map, type 3 (grey), 8 bits, bottom-up.
    return struct.pack("<BBBHHBHHHHBB", 0, 0, 3, 0, 0, 0, 0, 0, w, h, 8, 0)


def lzw_codes(min_code_size, count):
    """The codes and their widths as the reader takes them: a clear code,
    pixel 0, then each next code defined by the one before it (the code
    not yet in the table), which makes every expansion one byte longer."""
    clear = 1 << min_code_size
    size = min_code_size + 1
    limit = 1 << size
    next_free = clear + 2
    out = [(clear, size), (0, size)]
    for _ in range(count):
        if next_free >= 4095:
            break
        out.append((next_free, size))
        next_free += 1
        if next_free >= limit and size < 12:
            size += 1
            limit <<= 1
    out.append((clear + 1, size))   # end of information
    return out


def pack_bits(codes):
    acc = bits = 0
    data = bytearray()
    for code, size in codes:
        acc |= code << bits
        bits += size
        while bits >= 8:
            data.append(acc & 0xFF)
            acc >>= 8
            bits -= 8
    if bits:
        data.append(acc & 0xFF)
    return bytes(data)


def gif(w, h):
    head = b"GIF89a" + struct.pack("<HHBBB", w, h, 0x80, 0, 0) + b"\x00\x00\x00\xff\xff\xff"
    image = b"\x2c" + struct.pack("<HHHHB", 0, 0, w, h, 0)
    data = pack_bits(lzw_codes(2, 560))
    blocks = b"".join(bytes([len(data[i:i + 255])]) + data[i:i + 255] for i in range(0, len(data), 255))
    return head + image + b"\x02" + blocks + b"\x00\x3b"


def bmp(w, h):
    colours = 2
    off = 14 + 40 + 4 * colours
    return (b"BM" + struct.pack("<IHHI", off, 0, 0, off) +
            struct.pack("<IiiHHIIiiII", 40, w, h, 1, 8, 0, 0, 0, 0, colours, colours) +
            b"\x00\x00\x00\x00\xff\xff\xff\x00")


def jpeg(w, h):
    pgm = b"P5\n16 16\n255\n" + bytes((x * 16 + y) & 0xFF for y in range(16) for x in range(16))
    small = subprocess.run(["cjpeg", "-grayscale"], input=pgm, capture_output=True, check=True).stdout
    data = bytearray(small)
    sof = data.find(b"\xff\xc0")
    if sof < 0:
        raise SystemExit("make_bombs.py: cjpeg wrote no baseline frame header")
    # FF C0, length (2), precision (1), then height and width, big-endian.
    struct.pack_into(">HH", data, sof + 5, min(h, 65500), min(w, 65500))
    return bytes(data)


def png(w, h):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(bytes(65536), 9)) + chunk(b"IEND", b""))


def main():
    if len(sys.argv) not in (2, 4):
        raise SystemExit(__doc__)
    out = sys.argv[1]
    w, h = (int(sys.argv[2]), int(sys.argv[3])) if len(sys.argv) == 4 else (65535, 65535)
    os.makedirs(out, exist_ok=True)
    for name, make in (("grey-%dx%d.tga", targa), ("lzw-%dx%d.gif", gif), ("pal-%dx%d.bmp", bmp),
                       ("grey-%dx%d.jpg", jpeg), ("rgb-%dx%d.png", png)):
        with open(os.path.join(out, name % (w, h)), "wb") as f:
            f.write(make(w, h))


if __name__ == "__main__":
    main()
