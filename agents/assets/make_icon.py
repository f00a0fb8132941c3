#!/usr/bin/env python3
"""Draws KAVELO-Remote.ico: seven 32-bit PNG images (16 to 256 px) of a green rounded square
with the logo mark "KV" and, where there is room, the product name, both in white.

Pure Python (zlib and struct only), so the same bytes come out on every machine."""
import os
import struct
import sys
import zlib

SIZES = (16, 24, 32, 48, 64, 128, 256)
GREEN = (25, 182, 122)
WHITE = (255, 255, 255)
SAMPLES = 4  # per axis, for smooth edges

# 5 x 7 glyphs, one string per row, "#" is ink.
GLYPHS = {
    "K": ["#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"],
    "V": ["#...#", "#...#", "#...#", "#...#", ".#.#.", ".#.#.", "..#.."],
    "A": [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "E": ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
    "L": ["#....", "#....", "#....", "#....", "#....", "#....", "#####"],
    "O": [".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
}


def text_cells(text, x0, y0, cell):
    """Ink rectangles (x, y, w, h) of a text drawn with square cells of the given size."""
    rects = []
    for i, ch in enumerate(text):
        gx = x0 + i * 6 * cell
        for row, line in enumerate(GLYPHS[ch]):
            for col, mark in enumerate(line):
                if mark == "#":
                    rects.append((gx + col * cell, y0 + row * cell, cell, cell))
    return rects


def layout(size):
    """The ink of the logo mark and, from 48 px on, the product name, centred."""
    with_name = size >= 48
    mark_cell = size * (0.055 if with_name else 0.085)
    mark_w = (2 * 6 - 1) * mark_cell
    mark_h = 7 * mark_cell
    rects = []
    if with_name:
        name_cell = size * 0.022
        name_w = (6 * 6 - 1) * name_cell
        name_h = 7 * name_cell
        gap = size * 0.07
        top = (size - (mark_h + gap + name_h)) / 2
        rects += text_cells("KV", (size - mark_w) / 2, top, mark_cell)
        rects += text_cells("KAVELO", (size - name_w) / 2, top + mark_h + gap, name_cell)
    else:
        rects += text_cells("KV", (size - mark_w) / 2, (size - mark_h) / 2, mark_cell)
    return rects


def inside_rounded(x, y, size, radius):
    cx = min(max(x, radius), size - radius)
    cy = min(max(y, radius), size - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius


def render(size):
    radius = size * 0.22
    rects = layout(size)
    rows = []
    step = 1.0 / SAMPLES
    for py in range(size):
        row = bytearray([0])  # PNG filter: none
        # Only rectangles that touch this row matter.
        band = [r for r in rects if r[1] < py + 1 and r[1] + r[3] > py]
        for px in range(size):
            shape = 0
            ink = 0
            for sy in range(SAMPLES):
                y = py + (sy + 0.5) * step
                for sx in range(SAMPLES):
                    x = px + (sx + 0.5) * step
                    if inside_rounded(x, y, size, radius):
                        shape += 1
                        for rx, ry, rw, rh in band:
                            if rx <= x < rx + rw and ry <= y < ry + rh:
                                ink += 1
                                break
            total = SAMPLES * SAMPLES
            if shape == 0:
                row += bytes((0, 0, 0, 0))
                continue
            t = ink / shape
            colour = [round(GREEN[c] + (WHITE[c] - GREEN[c]) * t) for c in range(3)]
            row += bytes(colour + [round(255 * shape / total)])
        rows.append(bytes(row))
    return png(size, b"".join(rows))


def png(size, raw):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def icon(images):
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    body = b""
    for size, data in images:
        dim = 0 if size >= 256 else size
        out += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
        body += data
    return out + body


def main():
    images = [(s, render(s)) for s in SIZES]
    os.makedirs(os.path.dirname(os.path.abspath(sys.argv[1])), exist_ok=True)
    with open(sys.argv[1], "wb") as f:
        f.write(icon(images))


if __name__ == "__main__":
    main()
