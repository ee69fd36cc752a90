#!/usr/bin/env python3
"""Writes the program's icon images (app_icon.inc, straight ARGB) as a Windows .ico file, for
the Windows program's icon resource.

Usage: icon_file.py APP_ICON_INC OUTPUT_ICO
"""

import re
import struct
import sys


def images(source):
    """(size, pixels) of every kAppIconN array, pixels row by row from the top."""
    found = []
    for size, body in re.findall(r"kAppIcon(\d+)\[\]\s*=\s*\{([^}]*)\}", source):
        pixels = [int(value, 16) for value in re.findall(r"0x[0-9A-Fa-f]+", body)]
        size = int(size)
        if len(pixels) != size * size:
            sys.exit(f"icon_file.py: kAppIcon{size} holds {len(pixels)} pixels")
        found.append((size, pixels))
    if not found:
        sys.exit("icon_file.py: no icon images found")
    return found


def bitmap(size, pixels):
    """The image as an icon holds it: a bitmap header of twice the height, the colour rows
    from the bottom (blue, green, red, alpha), then the transparency mask."""
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    rows = range(size - 1, -1, -1)
    colour = b"".join(struct.pack("<I", pixels[y * size + x]) for y in rows for x in range(size))
    stride = (size + 31) // 32 * 4
    mask = bytearray()
    for y in rows:
        line = bytearray(stride)
        for x in range(size):
            if pixels[y * size + x] >> 24 == 0:
                line[x // 8] |= 0x80 >> (x % 8)
        mask += line
    return header + colour + bytes(mask)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    with open(sys.argv[1], encoding="utf-8") as source:
        found = images(source.read())
    bitmaps = [bitmap(size, pixels) for size, pixels in found]
    data = struct.pack("<HHH", 0, 1, len(found))
    offset = 6 + 16 * len(found)
    for (size, _), image in zip(found, bitmaps):
        data += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    with open(sys.argv[2], "wb") as output:
        output.write(data + b"".join(bitmaps))


if __name__ == "__main__":
    main()
