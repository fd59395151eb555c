#!/usr/bin/env python3
"""Writes the viewer's icon: one 32 x 32 image in 16 colours, as an ICO file.

A strip of landscape under a sun, framed like the viewer's window.
Usage: python3 tools/make_icon.py src/Panorama.ico
"""
import struct
import sys

SIZE = 32
# The 16 colours of the standard VGA palette, as (blue, green, red, 0).
PALETTE = [
    (0, 0, 0), (0, 0, 128), (0, 128, 0), (0, 128, 128), (128, 0, 0), (128, 0, 128), (128, 128, 0),
    (192, 192, 192), (128, 128, 128), (0, 0, 255), (0, 255, 0), (0, 255, 255), (255, 0, 0),
    (255, 0, 255), (255, 255, 0), (255, 255, 255),
]
BLACK, DARK_GREEN, GREY, GREEN, CYAN, YELLOW = 0, 2, 8, 10, 11, 14


def colour_at(x, y):
    """Colour index of pixel (x, y), y from the top."""
    if x in (0, SIZE - 1) or y in (0, SIZE - 1):
        return BLACK
    if y >= 24:
        return GREY  # the window's bottom edge with its buttons
    if (x - 22) ** 2 + (y - 8) ** 2 <= 16:
        return YELLOW
    hill = 16 + (3 if (x // 8) % 2 else -1) + abs((x % 8) - 4) // 2
    if y >= hill:
        return GREEN if y < 20 else DARK_GREEN
    return CYAN


def main(path):
    pixels = bytearray()
    for y in reversed(range(SIZE)):  # rows bottom-up
        for x in range(0, SIZE, 2):
            pixels.append(colour_at(x, y) << 4 | colour_at(x + 1, y))
    mask = bytes(SIZE * SIZE // 8)  # every pixel opaque
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for (b, g, r) in PALETTE)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, 2 * SIZE, 1, 4, 0, len(pixels) + len(mask), 0, 0, 16, 0)
    image = header + palette + bytes(pixels) + mask
    directory = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", SIZE, SIZE, 16, 0, 1, 4, len(image), 22)
    with open(path, "wb") as out:
        out.write(directory + image)


if __name__ == "__main__":
    main(sys.argv[1])
