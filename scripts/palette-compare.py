#!/usr/bin/env python3
"""How different the colours of screenshots are.

usage: palette-compare.py A.png B.png [C.png ...] [--min D]

For each picture (8-bit RGB or RGBA PNG, as `karvoth --screenshot` writes)
the script prints its mean colour and that colour's CIE 1931 chromaticity
(x, y): the sRGB values are turned back into linear light, averaged over every
pixel, then converted to XYZ. It then prints the distance between the
chromaticities of every pair. With --min D it exits with status 1 when any
pair is closer than D (0.03 tells two level starts apart at a glance).
"""
import math
import struct
import sys
import zlib


def read_png(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit(f"{path}: not a PNG file")
    pos, idat, width, height, channels = 8, [], 0, 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or colour not in (2, 6) or interlace:
                sys.exit(f"{path}: only 8-bit RGB/RGBA, not interlaced, is read")
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat.append(body)
        elif kind == b"IEND":
            break
    raw = zlib.decompress(b"".join(idat))
    stride = width * channels
    rows, prev = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        ftype = raw[start]
        line = bytearray(raw[start + 1:start + 1 + stride])
        if ftype == 1:
            for i in range(channels, stride):
                line[i] = (line[i] + line[i - channels]) & 255
        elif ftype == 2:
            for i in range(stride):
                line[i] = (line[i] + prev[i]) & 255
        elif ftype == 3:
            for i in range(stride):
                left = line[i - channels] if i >= channels else 0
                line[i] = (line[i] + ((left + prev[i]) >> 1)) & 255
        elif ftype == 4:
            for i in range(stride):
                a = line[i - channels] if i >= channels else 0
                b = prev[i]
                c = prev[i - channels] if i >= channels else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 255
        rows.append(line)
        prev = line
    return width, height, channels, rows


# sRGB code value to linear light, once for every byte.
LINEAR = [((v / 255) / 12.92) if v <= 10 else (((v / 255) + 0.055) / 1.055) ** 2.4
          for v in range(256)]


def mean_linear(path):
    width, height, channels, rows = read_png(path)
    sums = [0.0, 0.0, 0.0]
    for line in rows:
        for c in range(3):
            sums[c] += sum(LINEAR[v] for v in line[c::channels])
    n = width * height
    return [s / n for s in sums]


def chromaticity(rgb):
    r, g, b = rgb
    x = 0.4124 * r + 0.3576 * g + 0.1805 * b
    y = 0.2126 * r + 0.7152 * g + 0.0722 * b
    z = 0.0193 * r + 0.1192 * g + 0.9505 * b
    s = x + y + z
    return (x / s, y / s) if s > 0 else (1 / 3, 1 / 3)


def main(argv):
    minimum = None
    if "--min" in argv:
        i = argv.index("--min")
        minimum = float(argv[i + 1])
        argv = argv[:i] + argv[i + 2:]
    if len(argv) < 2:
        sys.exit(__doc__)
    xy = {}
    for path in argv:
        rgb = mean_linear(path)
        xy[path] = chromaticity(rgb)
        srgb = [round(255 * (12.92 * v if v <= 0.0031308 else 1.055 * v ** (1 / 2.4) - 0.055))
                for v in rgb]
        print(f"{path}: mean sRGB {srgb}, chromaticity x {xy[path][0]:.4f} y {xy[path][1]:.4f}")
    closest = math.inf
    for i, a in enumerate(argv):
        for b in argv[i + 1:]:
            d = math.dist(xy[a], xy[b])
            closest = min(closest, d)
            print(f"{a} - {b}: {d:.4f}")
    if minimum is not None and closest < minimum:
        print(f"closest pair {closest:.4f} is under {minimum}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
