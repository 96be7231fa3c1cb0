#!/usr/bin/env python3
"""Draws the Korvel icon (rounded square, teal gradient, white K) as RGBA PNGs."""
import struct
import sys
import zlib


def png(size, pixels):
    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)
    rows = b"".join(b"\0" + bytes(pixels[y * size * 4:(y + 1) * size * 4]) for y in range(size))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def inside_k(u, v):
    # The letter in unit coordinates: a stem and two arms meeting at the middle.
    if 0.30 <= u <= 0.42 and 0.22 <= v <= 0.78:
        return True
    for (x0, y0, x1, y1) in ((0.42, 0.52, 0.70, 0.22), (0.42, 0.48, 0.70, 0.78)):
        dx, dy = x1 - x0, y1 - y0
        t = max(0.0, min(1.0, ((u - x0) * dx + (v - y0) * dy) / (dx * dx + dy * dy)))
        if ((u - x0 - t * dx) ** 2 + (v - y0 - t * dy) ** 2) ** 0.5 <= 0.06:
            return True
    return False


def draw(size):
    px = bytearray(size * size * 4)
    r = 0.22
    for y in range(size):
        for x in range(size):
            u, v = (x + 0.5) / size, (y + 0.5) / size
            cx, cy = min(max(u, r), 1 - r), min(max(v, r), 1 - r)
            if (u - cx) ** 2 + (v - cy) ** 2 > r * r:
                continue
            i = (y * size + x) * 4
            if inside_k(u, v):
                px[i:i + 4] = bytes((255, 255, 255, 255))
            else:
                px[i:i + 4] = bytes((int(14 + 20 * v), int(150 - 60 * v), int(160 + 40 * u), 255))
    return png(size, px)


def ico(images):
    # An icon file holding PNG images (Windows Vista on), one directory entry each.
    head = struct.pack("<HHH", 0, 1, len(images))
    offset = len(head) + 16 * len(images)
    entries, data = b"", b""
    for size, image in images:
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(image), offset + len(data))
        data += image
    return head + entries + data


if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else "."
    images = []
    for s in (32, 48, 64, 128, 256):
        images.append((s, draw(s)))
        with open(f"{out}/korvel-{s}.png", "wb") as f:
            f.write(images[-1][1])
    with open(f"{out}/korvel.ico", "wb") as f:
        f.write(ico(images))
