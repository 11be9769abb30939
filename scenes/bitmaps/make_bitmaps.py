#!/usr/bin/env python3
# Writes the images of scenes/bitmaps.json, each small and made from a rule:
#   testcard.png  32 x 32, 8-bit RGB: four coloured squares (red top-left,
#                 green top-right, blue bottom-left, yellow bottom-right) under
#                 a white arrow pointing up, so a flip or a turn shows
#   ramp.exr      16 x 8 linear floats (uncompressed): red rising left to
#                 right, blue rising bottom to top, past 1 at the corner
#   wood.png, stone.png  8 x 8 checks of two colours each, the spheres'
#                 pictures that TexCustomBitmap picks by "bmpname"
#   furlength.exr 8 x 4 linear floats: grey stripes across u, light (1) and
#                 dark (0.2) by turns, the host fur scene's length map
#   domes.png     16 x 16 tangent-space normal map (x along u, y along v, z
#                 out; each component c stored as (c + 1) / 2): a dome
#                 of radius 0.4 in the middle of the tile, flat around it
#   python3 make_bitmaps.py
import math
import struct
import zlib


def png(path, w, h, pixel):
    raw = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(w)) for y in range(h))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def exr(path, w, h, pixel):
    # A scanline file without compression: channels A, B, G, R (sorted), FLOAT.
    def attr(name, kind, data):
        return name.encode() + b"\0" + kind.encode() + b"\0" + struct.pack("<i", len(data)) + data

    chans = b"".join(c.encode() + b"\0" + struct.pack("<iBBBBii", 2, 0, 0, 0, 0, 1, 1) for c in "ABGR") + b"\0"
    header = b"".join([
        struct.pack("<ii", 20000630, 2),
        attr("channels", "chlist", chans),
        attr("compression", "compression", b"\0"),
        attr("dataWindow", "box2i", struct.pack("<4i", 0, 0, w - 1, h - 1)),
        attr("displayWindow", "box2i", struct.pack("<4i", 0, 0, w - 1, h - 1)),
        attr("lineOrder", "lineOrder", b"\0"),
        attr("pixelAspectRatio", "float", struct.pack("<f", 1)),
        attr("screenWindowCenter", "v2f", struct.pack("<ff", 0, 0)),
        attr("screenWindowWidth", "float", struct.pack("<f", 1)),
        b"\0",
    ])
    lines = []
    for y in range(h):
        px = [pixel(x, y) for x in range(w)]
        data = b"".join(struct.pack("<%df" % w, *[p[c] for p in px]) for c in (3, 2, 1, 0))
        lines.append(struct.pack("<ii", y, len(data)) + data)
    start = len(header) + 8 * h
    offsets, at = [], start
    for line in lines:
        offsets.append(at)
        at += len(line)
    with open(path, "wb") as f:
        f.write(header + struct.pack("<%dQ" % h, *offsets) + b"".join(lines))


def testcard(x, y):
    # The arrow: a shaft and a head in the middle, pointing to the top row.
    cx = x - 15.5
    if (abs(cx) < 2 and 12 <= y <= 27) or (4 <= y < 14 and abs(cx) < (y - 3)):
        return (255, 255, 255)
    top, left = y < 16, x < 16
    return {(True, True): (220, 30, 30), (True, False): (30, 200, 60),
            (False, True): (40, 70, 230), (False, False): (240, 210, 40)}[(top, left)]


def checks(a, b):
    return lambda x, y: a if (x // 2 + y // 2) % 2 == 0 else b


def dome(x, y):
    # Texel centre in tile units, v up; the sphere's normal inside, flat outside.
    px, py = (x + 0.5) / 16 - 0.5, 0.5 - (y + 0.5) / 16
    r = 0.4
    d2 = px * px + py * py
    n = (px / r, py / r, math.sqrt(r * r - d2) / r) if d2 < r * r else (0.0, 0.0, 1.0)
    return tuple(int(round((c + 1) / 2 * 255)) for c in n)


png("testcard.png", 32, 32, testcard)
png("domes.png", 16, 16, dome)
exr("ramp.exr", 16, 8, lambda x, y: ((x + 0.5) / 16 * 1.5, 0.3, (8 - y - 0.5) / 8 * 1.5, 1.0))
exr("furlength.exr", 8, 4, lambda x, y: (1.0,) * 3 + (1.0,) if x // 2 % 2 == 0 else (0.2,) * 3 + (1.0,))
png("wood.png", 8, 8, checks((150, 90, 40), (110, 60, 25)))
png("stone.png", 8, 8, checks((160, 160, 170), (90, 95, 110)))
