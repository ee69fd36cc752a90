#!/usr/bin/env python3
"""Writes the program's icon as PNG files for the desktop's icon theme, drawn by the same
code as the icon images inside the program (src/resources/make_icon.py).

Usage: icon_png.py MAKE_ICON_PY OUTPUT_FOLDER SIZE...
Writes OUTPUT_FOLDER/SIZE.png for each size.
"""

import importlib.util
import struct
import sys
import zlib


def load_drawing(path):
    found = importlib.util.spec_from_file_location("make_icon", path)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


def png(size, pixels):
    """Straight ARGB pixels, row by row from the top, as an RGBA PNG."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    rows = bytearray()
    for y in range(size):
        rows.append(0)  # no filter
        for p in pixels[y * size:(y + 1) * size]:
            rows += bytes(((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF, p >> 24))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    drawing = load_drawing(sys.argv[1])
    for size in map(int, sys.argv[3:]):
        # Large images need fewer samples per pixel for the same smooth edges.
        drawing.SUBSAMPLES = 8 if size <= 48 else 3
        with open(f"{sys.argv[2]}/{size}.png", "wb") as out:
            out.write(png(size, drawing.render(size)))


if __name__ == "__main__":
    main()
