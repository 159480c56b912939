#!/usr/bin/env python3
"""Renders the program's own icon (ui/resources/velmora_icon.xpm) as the PNGs of the
hicolor theme: velmora-dialer-SIZE.png for each size given, pixel for pixel, each
source pixel becoming a block of the target (nearest neighbour, so no colours are
invented). Run it again when the XPM changes:

    python3 packaging/icons/xpm2png.py ui/resources/velmora_icon.xpm packaging/icons 32 48 64 128
"""
import re
import struct
import sys
import zlib


def read_xpm(path):
    rows = re.findall(r'"((?:[^"\\]|\\.)*)"', open(path, encoding="ascii").read())
    width, height, ncolours, cpp = (int(v) for v in rows[0].split()[:4])
    palette = {}
    for line in rows[1:1 + ncolours]:
        key, spec = line[:cpp], line[cpp:].split()
        value = spec[spec.index("c") + 1]
        palette[key] = None if value.lower() == "none" else bytes.fromhex(value.lstrip("#"))
    pixels = [[palette[row[x * cpp:(x + 1) * cpp]] for x in range(width)]
              for row in rows[1 + ncolours:1 + ncolours + height]]
    return width, height, pixels


def png(width, height, rgba_rows):
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    raw = b"".join(b"\0" + row for row in rgba_rows)
    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    source, folder, sizes = sys.argv[1], sys.argv[2], [int(s) for s in sys.argv[3:]]
    width, height, pixels = read_xpm(source)
    for size in sizes:
        rows = []
        for y in range(size):
            sy = y * height // size
            row = bytearray()
            for x in range(size):
                colour = pixels[sy][x * width // size]
                row += colour + b"\xff" if colour is not None else b"\0\0\0\0"
            rows.append(bytes(row))
        with open(f"{folder}/velmora-dialer-{size}.png", "wb") as out:
            out.write(png(size, size, rows))


if __name__ == "__main__":
    main()
