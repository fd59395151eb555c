#!/usr/bin/env python3
"""Draws the viewer's icon: a strip of landscape under a sun, framed like the viewer's window.

The design lies on a square 32 units wide; every size is drawn from it.

  python3 tools/make_icon.py src/Panorama.ico       # MAINICON: 32 x 32 in 16 colours, one sample a
                                                    # pixel, and the desktop's other sizes as below
  python3 tools/make_icon.py --hicolor packaging/icons
      # the desktop's sizes, packaging/icons/<N>x<N>/panorama.png, in true colour with smoothed edges
"""
import os
import struct
import sys
import zlib

UNITS = 32
HICOLOR_SIZES = (16, 32, 48, 64, 128, 256)
SAMPLES = 4  # per pixel and axis in the PNG sizes: 16 shades along an edge

# The icon's 16 colours as its file stores them: (blue, green, red). They are
# the standard VGA palette with red and blue exchanged, so that index 11 shows
# yellow and 14 cyan: the MAINICON has always looked so, and every size keeps it.
PALETTE = [
    (0, 0, 0), (0, 0, 128), (0, 128, 0), (0, 128, 128), (128, 0, 0), (128, 0, 128), (128, 128, 0),
    (192, 192, 192), (128, 128, 128), (0, 0, 255), (0, 255, 0), (0, 255, 255), (255, 0, 0),
    (255, 0, 255), (255, 255, 0), (255, 255, 255),
]
BLACK, DARK_GREEN, GREY, GREEN, YELLOW, CYAN = 0, 2, 8, 10, 11, 14


def colour_at(u, v, frame=1):
    """Palette index of the design at point (u, v), in units, v from the top.

    Pixel (x, y) of the 32 x 32 icon shows the point (x + 0.5, y + 0.5).
    `frame` is the frame's width in units; the smoothed sizes round it to whole
    pixels, so that their edge stays sharp.
    """
    if u < frame or u >= UNITS - frame or v < frame or v >= UNITS - frame:
        return BLACK  # the window's frame
    if v >= 24:
        return GREY  # its bottom edge with the buttons
    if (u - 22.5) ** 2 + (v - 8.5) ** 2 <= 16:
        return CYAN  # the sun
    # Four hills 8 units wide, a high and a low one in turn, each sloping by
    # half a unit for every unit towards its top.
    hill_top = 16 + (3 if int(u // 8) % 2 else -1) + abs(u % 8 - 4.5) / 2
    if v >= hill_top:
        return GREEN if v < 20 else DARK_GREEN
    return YELLOW  # the sky


def write_ico(path):
    """The 32 x 32 image, 4 bits a pixel, rows bottom-up, with an all-opaque mask,
    then the other desktop sizes as PNG images, so that a title bar at any
    scale finds a sharp one."""
    pixels = bytearray()
    for y in reversed(range(UNITS)):
        for x in range(0, UNITS, 2):
            pixels.append(colour_at(x + 0.5, y + 0.5) << 4 | colour_at(x + 1.5, y + 0.5))
    mask = bytes(UNITS * UNITS // 8)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for (b, g, r) in PALETTE)
    header = struct.pack("<IiiHHIIiiII", 40, UNITS, 2 * UNITS, 1, 4, 0, len(pixels) + len(mask), 0, 0, 16, 0)
    # (width and height as the directory stores them, 0 for 256; colour count; bits a pixel; data)
    images = [(UNITS, 16, 4, header + palette + bytes(pixels) + mask)]
    images += [(size % 256, 0, 24, png_bytes(size)) for size in HICOLOR_SIZES if size != UNITS]
    offset = 6 + 16 * len(images)
    directory = struct.pack("<HHH", 0, 1, len(images))
    for side, colours, bits, data in images:
        directory += struct.pack("<BBBBHHII", side, side, colours, 0, 1, bits, len(data), offset)
        offset += len(data)
    with open(path, "wb") as out:
        out.write(directory + b"".join(data for *_, data in images))


def smoothed_pixel(x, y, size):
    """Mean colour (red, green, blue) of SAMPLES x SAMPLES points spread over pixel (x, y)."""
    scale = UNITS / size
    frame = max(1, round(size / UNITS)) * scale
    red = green = blue = 0
    for i in range(SAMPLES):
        for j in range(SAMPLES):
            u, v = (x + (i + 0.5) / SAMPLES) * scale, (y + (j + 0.5) / SAMPLES) * scale
            b, g, r = PALETTE[colour_at(u, v, frame)]
            red, green, blue = red + r, green + g, blue + b
    count = SAMPLES * SAMPLES
    return bytes(((red + count // 2) // count, (green + count // 2) // count, (blue + count // 2) // count))


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png_bytes(size):
    """The design at size x size pixels: 8-bit RGB, no time stamp or other extra chunk."""
    rows = bytearray()
    for y in range(size):
        rows.append(0)  # no row filter
        for x in range(size):
            rows += smoothed_pixel(x, y, size)
    header = struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) + png_chunk(b"IDAT", zlib.compress(rows, 9)) +
            png_chunk(b"IEND", b""))


def write_png(path, size):
    with open(path, "wb") as out:
        out.write(png_bytes(size))


def write_hicolor(folder):
    for size in HICOLOR_SIZES:
        target = os.path.join(folder, f"{size}x{size}")
        os.makedirs(target, exist_ok=True)
        write_png(os.path.join(target, "panorama.png"), size)


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--hicolor":
        write_hicolor(sys.argv[2])
    elif len(sys.argv) == 2 and not sys.argv[1].startswith("-"):
        write_ico(sys.argv[1])
    else:
        sys.exit(__doc__)
