#!/usr/bin/env python3
"""Draws Zelbrin's icon: a framed picture (sky, sun, two hills) with a diagonal "Z" stroke.

Writes, next to this script:
  zelbrin.ico        one icon in three images: 32x32 in 2 colours, 32x32 in 16 colours and
                     16x16 in 16 colours (the window's icon)
  zelbrin-16.png, zelbrin-32.png, zelbrin-48.png
                     the 16-colour picture for the desktop's hicolor theme

Pure Python (struct, zlib); run it again after changing the picture.
"""
import os
import struct
import zlib

# The 16 colours of the classic VGA palette, as (red, green, blue).
PALETTE16 = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, DARK_GREEN, NAVY, SILVER, GREY, GREEN, YELLOW, CYAN, WHITE, RED = 0, 2, 4, 7, 8, 10, 11, 14, 15, 9
TRANSPARENT = None


def hill(u, centre, height, half_width):
    """The height of a rounded hill at u, 0 outside it."""
    d = abs(u - centre) / half_width
    return height * (1 - d * d) if d < 1 else 0.0


def colour16(x, y, size):
    """Palette index of pixel (x, y) of the 16-colour picture, or TRANSPARENT."""
    u = (x + 0.5) / size
    v = (y + 0.5) / size
    if u < 0.06 or u > 0.94 or v < 0.12 or v > 0.88:
        return TRANSPARENT
    if u < 0.125 or u > 0.875 or v < 0.19 or v > 0.81:
        return GREY if (u > 0.875 or v > 0.81) else SILVER  # the frame, lit from the top left
    # The "Z": a red diagonal from the top right to the bottom left of the picture.
    if abs((u - 0.125) + (v - 0.19) - 0.75) < 0.09 and 0.25 < v < 0.75:
        return RED
    ground = 0.81 - max(hill(u, 0.35, 0.30, 0.35), hill(u, 0.78, 0.22, 0.30))
    if v > ground:
        return DARK_GREEN if v > ground + 0.08 else GREEN
    if (u - 0.30) ** 2 + (v - 0.36) ** 2 < 0.11 ** 2:
        return YELLOW
    return CYAN


def colour2(x, y, size):
    """0 black, 1 white, or TRANSPARENT: the same picture as a line drawing."""
    index = colour16(x, y, size)
    if index is TRANSPARENT:
        return TRANSPARENT
    if index in (SILVER, GREY, RED, DARK_GREEN):
        return 0
    if index == YELLOW:
        u = (x + 0.5) / size
        v = (y + 0.5) / size
        return 0 if (u - 0.30) ** 2 + (v - 0.36) ** 2 > 0.07 ** 2 else 1
    return 1


def rows(size, colour):
    return [[colour(x, y, size) for x in range(size)] for y in range(size)]


def bmp_entry(size, pixels, bits, palette):
    """One ICO image: BITMAPINFOHEADER, palette, XOR bitmap and AND mask, rows bottom up."""
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bits, 0, 0, 0, 0,
                         len(palette), 0)
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in palette)
    xor = bytearray()
    mask = bytearray()
    for row in reversed(pixels):
        line_bits = "".join(format(0 if p is TRANSPARENT else p, "0%db" % bits) for p in row)
        line_mask = "".join("1" if p is TRANSPARENT else "0" for p in row)
        for bitstring, out in ((line_bits, xor), (line_mask, mask)):
            data = int(bitstring, 2).to_bytes(len(bitstring) // 8, "big")
            out += data + b"\0" * (-len(data) % 4)
    return header + table + bytes(xor) + bytes(mask)


def write_ico(path, images):
    """images: (size, colour count, entry bytes)."""
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    body = b""
    for size, colours, data in images:
        bits = 1 if colours == 2 else 4
        directory += struct.pack("<BBBBHHII", size, size, colours, 0, 1, bits, len(data), offset)
        offset += len(data)
        body += data
    with open(path, "wb") as f:
        f.write(directory + body)


def write_png(path, size, pixels):
    raw = bytearray()
    for row in pixels:
        raw.append(0)
        for p in row:
            raw += bytes((0, 0, 0, 0)) if p is TRANSPARENT else bytes(PALETTE16[p]) + b"\xff"

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(bytes(raw), 9)))
        f.write(chunk(b"IEND", b""))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    write_ico(os.path.join(here, "zelbrin.ico"), [
        (32, 2, bmp_entry(32, rows(32, colour2), 1, [(0, 0, 0), (255, 255, 255)])),
        (32, 16, bmp_entry(32, rows(32, colour16), 4, PALETTE16)),
        (16, 16, bmp_entry(16, rows(16, colour16), 4, PALETTE16)),
    ])
    for size in (16, 32, 48):
        write_png(os.path.join(here, "zelbrin-%d.png" % size), size, rows(size, colour16))


if __name__ == "__main__":
    main()
