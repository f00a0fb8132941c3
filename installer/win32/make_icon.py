#!/usr/bin/env python3
"""Draws the product icon (a blue rounded square with a white "KV") and writes it as a
Windows .ico with 16, 24, 32, 48 and 256 pixel images. Deterministic: the same bytes on every
run, so the icon needs no binary file in the repository.

Usage: make_icon.py OUTPUT.ico
"""
import math
import struct
import sys
import zlib

BLUE = (0x1E, 0x64, 0xC8)
WHITE = (0xFF, 0xFF, 0xFF)

# Strokes of the letters in unit coordinates (0..1), drawn with a round pen.
STROKES = [
    ((0.20, 0.26), (0.20, 0.74)),   # K stem
    ((0.44, 0.26), (0.22, 0.50)),   # K upper arm
    ((0.27, 0.45), (0.46, 0.74)),   # K lower leg
    ((0.54, 0.26), (0.67, 0.74)),   # V left
    ((0.67, 0.74), (0.80, 0.26)),   # V right
]
PEN = 0.095
CORNER = 0.20


def segment_distance(px, py, a, b):
    ax, ay = a
    bx, by = b
    dx, dy = bx - ax, by - ay
    t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)
    t = max(0.0, min(1.0, t))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def inside_rounded_square(px, py):
    m = 0.03
    lo, hi = m + CORNER, 1 - m - CORNER
    cx = min(max(px, lo), hi)
    cy = min(max(py, lo), hi)
    if m <= px <= 1 - m and m <= py <= 1 - m:
        return math.hypot(px - cx, py - cy) <= CORNER
    return False


def pixel(size, x, y, samples=4):
    """Returns (r, g, b, a) with 4x4 supersampling."""
    cover = ink = 0
    for sy in range(samples):
        for sx in range(samples):
            px = (x + (sx + 0.5) / samples) / size
            py = (y + (sy + 0.5) / samples) / size
            if inside_rounded_square(px, py):
                cover += 1
                if any(segment_distance(px, py, a, b) <= PEN / 2 for a, b in STROKES):
                    ink += 1
    n = samples * samples
    if cover == 0:
        return (0, 0, 0, 0)
    mix = ink / cover
    rgb = tuple(round(BLUE[i] * (1 - mix) + WHITE[i] * mix) for i in range(3))
    return rgb + (round(255 * cover / n),)


def render(size):
    samples = 2 if size >= 128 else 4
    return [[pixel(size, x, y, samples) for x in range(size)] for y in range(size)]


def bmp_image(size, rows):
    """32-bit BMP as an icon image: header with doubled height, bottom-up pixels, AND mask."""
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = bytearray()
    for row in reversed(rows):
        for r, g, b, a in row:
            pixels += bytes((b, g, r, a))
    mask_row = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(mask_row)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + bytes(pixels) + bytes(mask)


def png_image(size, rows):
    raw = bytearray()
    for row in rows:
        raw.append(0)
        for r, g, b, a in row:
            raw += bytes((r, g, b, a))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    ihdr = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) +
            chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def main():
    sizes = [16, 24, 32, 48, 256]
    images = []
    for size in sizes:
        rows = render(size)
        images.append(png_image(size, rows) if size >= 256 else bmp_image(size, rows))
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in zip(sizes, images):
        dim = 0 if size >= 256 else size
        out += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    for data in images:
        out += data
    with open(sys.argv[1], "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
