#!/usr/bin/env python3
"""Draws the Tessaline icon (a rounded tile with a woven lattice) and writes every icon file.

Run from anywhere: python3 icons/make_icons.py. Writes 32x32.png (also the default window icon,
decoded into the binary at build time), 128x128.png, 128x128@2x.png, icon.ico, icon.icns.
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def pixel(x, y, size):
    """Colour of one pixel, RGBA 0..255, with 4x4 supersampling for smooth edges."""
    acc = [0.0, 0.0, 0.0, 0.0]
    samples = 4
    for sy in range(samples):
        for sx in range(samples):
            u = (x + (sx + 0.5) / samples) / size
            v = (y + (sy + 0.5) / samples) / size
            r, g, b, a = shade(u, v)
            acc[0] += r * a
            acc[1] += g * a
            acc[2] += b * a
            acc[3] += a
    n = samples * samples
    alpha = acc[3] / n
    if alpha == 0:
        return (0, 0, 0, 0)
    return tuple(int(round(c / acc[3] * 255)) for c in acc[:3]) + (int(round(alpha * 255)),)


def shade(u, v):
    # Rounded square tile.
    margin, radius = 0.06, 0.2
    dx = max(margin + radius - u, 0, u - (1 - margin - radius))
    dy = max(margin + radius - v, 0, v - (1 - margin - radius))
    if math.hypot(dx, dy) > radius:
        return (0, 0, 0, 0)
    # Teal-to-indigo gradient.
    t = (u + v) / 2
    base = (0.10 + 0.15 * t, 0.55 - 0.25 * t, 0.60 + 0.2 * t)
    # Woven lattice: diagonal bands, lighter where they cross.
    band1 = abs(math.sin((u + v) * math.pi * 3)) > 0.8
    band2 = abs(math.sin((u - v) * math.pi * 3)) > 0.8
    light = 0.35 if band1 and band2 else 0.18 if band1 or band2 else 0.0
    return tuple(min(1.0, c + light) for c in base) + (1.0,)


def render(size):
    return bytes(c for y in range(size) for x in range(size) for c in pixel(x, y, size))


def png(size, rgba):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    rows = b"".join(b"\x00" + rgba[y * size * 4:(y + 1) * size * 4] for y in range(size))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9))
            + chunk(b"IEND", b""))


def ico(images):
    # ICO files may hold PNG images directly.
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        dim = 0 if size >= 256 else size
        out += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(data for _, data in images)


def icns(entries):
    body = b"".join(kind + struct.pack(">I", len(data) + 8) + data for kind, data in entries)
    return b"icns" + struct.pack(">I", len(body) + 8) + body


def main():
    small = render(32)
    large = render(128)
    huge = render(256)
    files = {
        "32x32.png": png(32, small),
        "128x128.png": png(128, large),
        "128x128@2x.png": png(256, huge),
        "icon.ico": ico([(32, png(32, small)), (128, png(128, large)), (256, png(256, huge))]),
        "icon.icns": icns([(b"ic07", png(128, large)), (b"ic08", png(256, huge))]),
    }
    for name, data in files.items():
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
