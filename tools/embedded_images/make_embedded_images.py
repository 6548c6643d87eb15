#!/usr/bin/env python3
"""Builds the player's built-in image table and writes it as a C++ source.

The images are this project's own, drawn here from code: a test pattern, the fourteen particle
shapes (white texels, the shape in alpha, each filling its stated opaque extent and reaching its
stated peak alpha), the debug overlay's bitmap font, one further particle texture and the splash
image. Only the standard library is used (PNG files are written with zlib and struct).

Table layout (little-endian): u32 image count, then per image u32 size and u32 offset from the
table's start; the first image at offset 256, every image at a multiple of 128.

Usage: make_embedded_images.py [output.cpp]   (default: src/platform/EmbeddedImagesData.cpp)
"""

import math
import os
import struct
import sys
import zlib

SIZE = 64

# ---- RAW and PNG blobs ------------------------------------------------------------------------


def raw_blob(width, height, rgba):
    """A "RAW " texture blob: tag, width, height, format 0 (32-bit RGBA rows, top first)."""
    assert len(rgba) == width * height * 4
    return b"RAW " + struct.pack("<III", width, height, 0) + bytes(rgba)


def png_blob(width, height, rgba):
    """An 8-bit RGBA PNG file; rows use the Sub filter, which suits smooth images."""
    rows = bytearray()
    stride = width * 4
    for y in range(height):
        row = rgba[y * stride:(y + 1) * stride]
        rows.append(1)
        rows.extend(row[0:4])
        rows.extend((row[i] - row[i - 4]) & 0xFF for i in range(4, stride))

    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    ihdr = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) +
            chunk(b"IEND", b""))


# ---- Particle shapes --------------------------------------------------------------------------


def white_with_alpha(alpha):
    out = bytearray()
    for a in alpha:
        out += bytes((255, 255, 255, a))
    return out


def render_shape(extent, peak, f, supersample=True):
    """Alpha of a shape given as f(u, v) >= 0 over the extent mapped to u, v in [-1, 1].

    Texels outside the extent stay clear, the largest value becomes `peak`, and an edge row or
    column that rounds to nothing gets a faint texel beside the strongest of its inner neighbour,
    so the opaque extent is exactly the one asked for."""
    x0, y0, x1, y1 = extent
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    rx, ry = max((x1 - x0) / 2, 0.5), max((y1 - y0) / 2, 0.5)
    offsets = [-0.375, -0.125, 0.125, 0.375] if supersample else [0.0]
    values = [0.0] * (SIZE * SIZE)
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            total = 0.0
            for oy in offsets:
                for ox in offsets:
                    total += f((x + ox - cx) / rx, (y + oy - cy) / ry)
            values[y * SIZE + x] = total / (len(offsets) ** 2)
    top = max(values)
    alpha = [min(peak, int(round(peak * v / top))) if v > 0 else 0 for v in values]

    def fix_line(cells, inner):
        if any(alpha[i] for i in cells):
            return
        best = max(range(len(inner)), key=lambda k: alpha[inner[k]])
        alpha[cells[best]] = max(1, alpha[inner[best]] // 3)

    fix_line([y0 * SIZE + x for x in range(x0, x1 + 1)], [(y0 + 1) * SIZE + x for x in range(x0, x1 + 1)])
    fix_line([y1 * SIZE + x for x in range(x0, x1 + 1)], [(y1 - 1) * SIZE + x for x in range(x0, x1 + 1)])
    fix_line([y * SIZE + x0 for y in range(y0, y1 + 1)], [y * SIZE + x0 + 1 for y in range(y0, y1 + 1)])
    fix_line([y * SIZE + x1 for y in range(y0, y1 + 1)], [y * SIZE + x1 - 1 for y in range(y0, y1 + 1)])
    return alpha


def point_in_polygon(x, y, points):
    inside = False
    j = len(points) - 1
    for i in range(len(points)):
        xi, yi = points[i]
        xj, yj = points[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            inside = not inside
        j = i
    return inside


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def shape_pixel():
    alpha = [0] * (SIZE * SIZE)
    for y in range(30, 35):
        for x in range(30, 35):
            if abs(x - 32) + abs(y - 32) <= 2:
                alpha[y * SIZE + x] = 255
    return alpha


def shape_disk():
    return render_shape((3, 3, 60, 59), 255, lambda u, v: 1.0 if u * u + v * v <= 1.0 else 0.0)


def shape_square():
    return render_shape((3, 3, 60, 60), 255, lambda u, v: 1.0, supersample=False)


def shape_line():
    return render_shape((4, 27, 59, 37), 255,
                        lambda u, v: (1 - 0.6 * v * v) * min(1.0, 0.35 + (1 - abs(u)) * 6), supersample=False)


def shape_star():
    points = []
    for k in range(10):
        angle = math.radians(-90 + 36 * k)
        radius = 1.0 if k % 2 == 0 else 0.42
        points.append((radius * math.cos(angle), radius * math.sin(angle)))
    min_x, max_x = min(p[0] for p in points), max(p[0] for p in points)
    min_y, max_y = min(p[1] for p in points), max(p[1] for p in points)

    def f(u, v):
        x = min_x + (u + 1) / 2 * (max_x - min_x)
        y = min_y + (v + 1) / 2 * (max_y - min_y)
        return 1.0 if point_in_polygon(x, y, points) else 0.0

    return render_shape((8, 5, 58, 56), 222, f)


def shape_circle():
    return render_shape((4, 4, 59, 59), 206, lambda u, v: max(0.0, 1 - abs(math.hypot(u, v) - 0.9) / 0.12))


def shape_ring():
    def f(u, v):
        r = math.hypot(u, v)
        return ((r - 0.45) / 0.55) ** 1.5 if 0.45 <= r <= 1.0 else 0.0

    return render_shape((4, 4, 59, 59), 239, f)


def shape_sphere():
    def f(u, v):
        r2 = u * u + v * v
        return 1 - 0.85 * r2 if r2 <= 1.0 else 0.0

    return render_shape((2, 2, 61, 61), 239, f)


def shape_flare():
    return render_shape((0, 0, 63, 63), 255, lambda u, v: 1 / (1 + 10 * (u * u + v * v)), supersample=False)


def shape_spark():
    spikes = [(0, 1.15), (90, 1.15), (180, 1.15), (270, 1.15), (45, 0.7), (135, 0.62), (225, 0.74),
              (315, 0.66), (22, 0.42), (112, 0.47), (203, 0.4), (292, 0.45)]

    def f(u, v):
        r = math.hypot(u, v)
        theta = math.degrees(math.atan2(v, u))
        reach = 0.18
        for angle, length in spikes:
            d = abs((theta - angle + 180) % 360 - 180)
            reach = max(reach, length * math.exp(-(d / 5.5) ** 2))
        return max(0.0, 1 - r / reach) ** 0.8

    return render_shape((4, 3, 55, 57), 255, f)


def shape_explosion():
    def f(u, v):
        r = math.hypot(u, v)
        t = math.atan2(v, u)
        reach = 0.78 + 0.16 * math.sin(5 * t + 0.4) + 0.1 * math.sin(11 * t + 1.9) + 0.07 * math.sin(17 * t)
        if r >= reach:
            return 0.0
        texture = 0.8 + 0.2 * math.sin(9 * u + 2) * math.sin(7 * v - 1)
        return (1 - (r / reach) ** 2) ** 0.5 * texture

    return render_shape((1, 1, 62, 62), 255, f)


def blobs(centres):
    def f(u, v):
        return sum(w * math.exp(-((u - x) ** 2 + (v - y) ** 2) / (2 * s * s)) for x, y, s, w in centres)

    return f


def shape_cloud():
    return render_shape((0, 0, 62, 61), 92, blobs([(-0.45, 0.1, 0.45, 1.0), (0.35, -0.15, 0.5, 1.0),
                                                    (0.1, 0.4, 0.4, 0.8), (-0.1, -0.5, 0.35, 0.6),
                                                    (0.7, 0.45, 0.3, 0.5)]), supersample=False)


def shape_smoke():
    return render_shape((2, 0, 63, 63), 206, blobs([(0.0, 0.0, 0.42, 1.0), (-0.3, -0.25, 0.3, 0.5),
                                                     (0.3, 0.25, 0.32, 0.45), (0.25, -0.35, 0.28, 0.35)]),
                        supersample=False)


def shape_snow():
    segments = []
    for k in range(6):
        a = math.radians(90 + 60 * k)
        ex, ey = math.cos(a), math.sin(a)
        segments.append((0.0, 0.0, ex * 1.05, ey * 1.05))
        for at, length in ((0.5, 0.28), (0.75, 0.18)):
            bx, by = ex * at, ey * at
            for turn in (-45, 45):
                b = a + math.radians(turn)
                segments.append((bx, by, bx + math.cos(b) * length, by + math.sin(b) * length))

    def f(u, v):
        x, y = u * math.cos(math.radians(30)), v
        if math.hypot(x, y) < 0.12:
            return 1.0
        return 1.0 if min(segment_distance(x, y, *s) for s in segments) <= 0.06 else 0.0

    return render_shape((6, 3, 57, 60), 255, f)


# (name, extent, peak alpha, builder), in shape order; images 1..14.
SHAPES = [
    ("pixel", (30, 30, 34, 34), 255, shape_pixel),
    ("disk", (3, 3, 60, 59), 255, shape_disk),
    ("square", (3, 3, 60, 60), 255, shape_square),
    ("line", (4, 27, 59, 37), 255, shape_line),
    ("star", (8, 5, 58, 56), 222, shape_star),
    ("circle", (4, 4, 59, 59), 206, shape_circle),
    ("ring", (4, 4, 59, 59), 239, shape_ring),
    ("sphere", (2, 2, 61, 61), 239, shape_sphere),
    ("flare", (0, 0, 63, 63), 255, shape_flare),
    ("spark", (4, 3, 55, 57), 255, shape_spark),
    ("explosion", (1, 1, 62, 62), 255, shape_explosion),
    ("cloud", (0, 0, 62, 61), 92, shape_cloud),
    ("smoke", (2, 0, 63, 63), 206, shape_smoke),
    ("snow", (6, 3, 57, 60), 255, shape_snow),
]


def check_shape(name, extent, peak, alpha):
    xs = [i % SIZE for i, a in enumerate(alpha) if a]
    ys = [i // SIZE for i, a in enumerate(alpha) if a]
    got = (min(xs), min(ys), max(xs), max(ys))
    assert got == extent, f"{name}: extent {got}, wanted {extent}"
    assert max(alpha) == peak, f"{name}: peak {max(alpha)}, wanted {peak}"
    if name == "pixel":
        assert len(xs) == 13, name


# ---- Test pattern (image 0) -------------------------------------------------------------------


def test_pattern():
    out = bytearray()
    for y in range(SIZE):
        for x in range(SIZE):
            if ((x // 8) + (y // 8)) % 2:
                out += bytes((255, 255, 255, 255))
            else:
                out += bytes((40 + 3 * x, 90 + 2 * y, 200, 255))
    return out


# ---- Debug overlay font (image 15) ------------------------------------------------------------
# 256 x 128: character code c has the cell ((c % 32) * 8, (c / 32) * 16). Each glyph is drawn
# from the cell's corner one row down, in 5 columns and up to 9 rows (7 above the base line, 2
# for descenders); the glyph box the overlay draws is 6 x 12 from the cell's corner.

FONT_CELL_W, FONT_CELL_H, FONT_COLUMNS = 8, 16, 32
FONT_GLYPH_TOP = 1

GLYPHS = {
    " ": "",
    "!": "..#.. ..#.. ..#.. ..#.. ..#.. ..... ..#..",
    '"': ".#.#. .#.#. .#.#.",
    "#": ".#.#. .#.#. ##### .#.#. ##### .#.#. .#.#.",
    "$": "..#.. .#### #.#.. .###. ..#.# ####. ..#..",
    "%": "##... ##..# ...#. ..#.. .#... #..## ...##",
    "&": ".##.. #..#. #.#.. .#... #.#.# #..#. .##.#",
    "'": "..#.. ..#.. .#...",
    "(": "...#. ..#.. .#... .#... .#... ..#.. ...#.",
    ")": ".#... ..#.. ...#. ...#. ...#. ..#.. .#...",
    "*": "..... ..#.. #.#.# .###. #.#.# ..#.. .....",
    "+": "..... ..#.. ..#.. ##### ..#.. ..#.. .....",
    ",": "..... ..... ..... ..... .##.. ..#.. .#...",
    "-": "..... ..... ..... ##### ..... ..... .....",
    ".": "..... ..... ..... ..... ..... .##.. .##..",
    "/": "..... ....# ...#. ..#.. .#... #.... .....",
    "0": ".###. #...# #..## #.#.# ##..# #...# .###.",
    "1": "..#.. .##.. ..#.. ..#.. ..#.. ..#.. .###.",
    "2": ".###. #...# ....# ...#. ..#.. .#... #####",
    "3": "####. ....# ....# .###. ....# ....# ####.",
    "4": "...#. ..##. .#.#. #..#. ##### ...#. ...#.",
    "5": "##### #.... ####. ....# ....# #...# .###.",
    "6": "..##. .#... #.... ####. #...# #...# .###.",
    "7": "##### ....# ...#. ..#.. .#... .#... .#...",
    "8": ".###. #...# #...# .###. #...# #...# .###.",
    "9": ".###. #...# #...# .#### ....# ...#. .##..",
    ":": "..... .##.. .##.. ..... .##.. .##.. .....",
    ";": "..... .##.. .##.. ..... .##.. ..#.. .#...",
    "<": "...#. ..#.. .#... #.... .#... ..#.. ...#.",
    "=": "..... ..... ##### ..... ##### ..... .....",
    ">": ".#... ..#.. ...#. ....# ...#. ..#.. .#...",
    "?": ".###. #...# ....# ...#. ..#.. ..... ..#..",
    "@": ".###. #...# #.### #.#.# #.### #.... .###.",
    "A": ".###. #...# #...# ##### #...# #...# #...#",
    "B": "####. #...# #...# ####. #...# #...# ####.",
    "C": ".###. #...# #.... #.... #.... #...# .###.",
    "D": "####. #...# #...# #...# #...# #...# ####.",
    "E": "##### #.... #.... ####. #.... #.... #####",
    "F": "##### #.... #.... ####. #.... #.... #....",
    "G": ".###. #...# #.... #.### #...# #...# .####",
    "H": "#...# #...# #...# ##### #...# #...# #...#",
    "I": ".###. ..#.. ..#.. ..#.. ..#.. ..#.. .###.",
    "J": "..### ...#. ...#. ...#. ...#. #..#. .##..",
    "K": "#...# #..#. #.#.. ##... #.#.. #..#. #...#",
    "L": "#.... #.... #.... #.... #.... #.... #####",
    "M": "#...# ##.## #.#.# #.#.# #...# #...# #...#",
    "N": "#...# ##..# #.#.# #..## #...# #...# #...#",
    "O": ".###. #...# #...# #...# #...# #...# .###.",
    "P": "####. #...# #...# ####. #.... #.... #....",
    "Q": ".###. #...# #...# #...# #.#.# #..#. .##.#",
    "R": "####. #...# #...# ####. #.#.. #..#. #...#",
    "S": ".###. #...# #.... .###. ....# #...# .###.",
    "T": "##### ..#.. ..#.. ..#.. ..#.. ..#.. ..#..",
    "U": "#...# #...# #...# #...# #...# #...# .###.",
    "V": "#...# #...# #...# #...# #...# .#.#. ..#..",
    "W": "#...# #...# #...# #.#.# #.#.# #.#.# .#.#.",
    "X": "#...# #...# .#.#. ..#.. .#.#. #...# #...#",
    "Y": "#...# #...# .#.#. ..#.. ..#.. ..#.. ..#..",
    "Z": "##### ....# ...#. ..#.. .#... #.... #####",
    "[": ".###. .#... .#... .#... .#... .#... .###.",
    "\\": "..... #.... .#... ..#.. ...#. ....# .....",
    "]": ".###. ...#. ...#. ...#. ...#. ...#. .###.",
    "^": "..#.. .#.#. #...#",
    "_": "..... ..... ..... ..... ..... ..... ..... #####",
    "`": ".#... ..#.. ...#.",
    "a": "..... ..... .###. ....# .#### #...# .####",
    "b": "#.... #.... ####. #...# #...# #...# ####.",
    "c": "..... ..... .###. #.... #.... #...# .###.",
    "d": "....# ....# .#### #...# #...# #...# .####",
    "e": "..... ..... .###. #...# ##### #.... .###.",
    "f": "..##. .#..# .#... ###.. .#... .#... .#...",
    "g": "..... ..... .#### #...# #...# #...# .#### ....# .###.",
    "h": "#.... #.... #.##. ##..# #...# #...# #...#",
    "i": "..#.. ..... .##.. ..#.. ..#.. ..#.. .###.",
    "j": "...#. ..... ..##. ...#. ...#. ...#. ...#. #..#. .##..",
    "k": "#.... #.... #..#. #.#.. ##... #.#.. #..#.",
    "l": ".##.. ..#.. ..#.. ..#.. ..#.. ..#.. .###.",
    "m": "..... ..... ##.#. #.#.# #.#.# #.#.# #...#",
    "n": "..... ..... #.##. ##..# #...# #...# #...#",
    "o": "..... ..... .###. #...# #...# #...# .###.",
    "p": "..... ..... ####. #...# #...# #...# ####. #.... #....",
    "q": "..... ..... .#### #...# #...# #...# .#### ....# ....#",
    "r": "..... ..... #.##. ##..# #.... #.... #....",
    "s": "..... ..... .###. #.... .###. ....# ####.",
    "t": ".#... .#... ###.. .#... .#... .#..# ..##.",
    "u": "..... ..... #...# #...# #...# #..## .##.#",
    "v": "..... ..... #...# #...# #...# .#.#. ..#..",
    "w": "..... ..... #...# #...# #.#.# #.#.# .#.#.",
    "x": "..... ..... #...# .#.#. ..#.. .#.#. #...#",
    "y": "..... ..... #...# #...# #...# #...# .#### ....# .###.",
    "z": "..... ..... ##### ...#. ..#.. .#... #####",
    "{": "...#. ..#.. ..#.. .#... ..#.. ..#.. ...#.",
    "|": "..#.. ..#.. ..#.. ..#.. ..#.. ..#.. ..#..",
    "}": ".#... ..#.. ..#.. ...#. ..#.. ..#.. .#...",
    "~": "..... ..... .#... #.#.# ...#.",
}


def font_texture():
    width, height = 256, 128
    alpha = [0] * (width * height)
    for ch, pattern in GLYPHS.items():
        code = ord(ch)
        cell_x = (code % FONT_COLUMNS) * FONT_CELL_W
        cell_y = (code // FONT_COLUMNS) * FONT_CELL_H + FONT_GLYPH_TOP
        rows = pattern.split()
        assert len(rows) <= 9 and all(len(r) == 5 for r in rows), ch
        for ry, row in enumerate(rows):
            for rx, bit in enumerate(row):
                if bit == "#":
                    alpha[(cell_y + ry) * width + cell_x + rx] = 255
    assert len(GLYPHS) == 95
    return width, height, white_with_alpha(alpha)


# ---- Further particle texture (image 16) and splash (image 17) --------------------------------


def glint_texture():
    """A soft four-pointed glint: white, a round glow crossed by two thin rays."""
    out = bytearray()
    for y in range(SIZE):
        for x in range(SIZE):
            u, v = (x - 31.5) / 31.5, (y - 31.5) / 31.5
            r = math.hypot(u, v)
            glow = max(0.0, 1 - r) ** 2
            rays = max(0.0, 1 - abs(u) * 14) * max(0.0, 1 - abs(v)) + max(0.0, 1 - abs(v) * 14) * max(0.0, 1 - abs(u))
            a = min(1.0, glow + 0.8 * rays)
            out += bytes((255, 255, 255, int(round(255 * a))))
    return out


def splash_image():
    """A night-blue field with a ringed emblem: a bold T inside a circle, soft-edged."""
    width, height = 480, 270
    cx, cy = width / 2, height / 2
    out = bytearray()

    def coverage(d):  # distance inside (positive) to an anti-aliased 0..1
        return max(0.0, min(1.0, d + 0.5))

    for y in range(height):
        t = y / (height - 1)
        base = (int(18 + 30 * t), int(24 + 20 * t), int(52 + 60 * t))
        for x in range(width):
            dx, dy = x + 0.5 - cx, y + 0.5 - cy
            r = math.hypot(dx, dy)
            halo = max(0.0, 1 - r / 150) ** 2 * 0.35
            ring = coverage(9 - abs(r - 84))
            bar = coverage(min(46 - abs(dx), 9 - abs(dy + 34)))
            stem = coverage(min(9 - abs(dx), 50 - abs(dy - 7)))
            ink = max(ring, bar, stem)
            rgb = []
            for c, accent in zip(base, (120, 210, 255)):
                lit = c + (accent - c) * halo
                rgb.append(int(round(lit + (245 - lit) * ink)))
            out += bytes((rgb[0], rgb[1], rgb[2], 255))
    return width, height, out


# ---- Table and C++ output ---------------------------------------------------------------------


def build_table():
    images = [raw_blob(SIZE, SIZE, test_pattern())]
    for name, extent, peak, builder in SHAPES:
        alpha = builder()
        check_shape(name, extent, peak, alpha)
        images.append(raw_blob(SIZE, SIZE, white_with_alpha(alpha)))
    fw, fh, font = font_texture()
    images.append(raw_blob(fw, fh, font))
    images.append(png_blob(SIZE, SIZE, glint_texture()))
    sw, sh, splash = splash_image()
    images.append(png_blob(sw, sh, splash))
    assert len(images) == 18
    assert all(len(images[i]) == 16400 for i in range(15)) and len(images[15]) == 131088

    table = bytearray(256)
    directory = [len(images)]
    for blob in images:
        offset = len(table)
        table += blob
        table += bytes((-len(table)) % 128)
        directory += [len(blob), offset]
    table[0:4 + 8 * len(images)] = struct.pack("<%dI" % len(directory), *directory)
    return bytes(table), images


def cpp_literal_lines(data, width=100):
    """The bytes as adjacent string literals; every escape is three octal digits, so a digit
    that follows one is never read as part of it."""
    lines, line = [], ""
    for b in data:
        c = chr(b)
        piece = c if 32 <= b < 127 and c not in '"\\?' else "\\%03o" % b
        line += piece
        if len(line) >= width:
            lines.append('    "%s"' % line)
            line = ""
    if line:
        lines.append('    "%s"' % line)
    return lines


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    default_out = os.path.join(here, "..", "..", "src", "platform", "EmbeddedImagesData.cpp")
    out_path = sys.argv[1] if len(sys.argv) > 1 else default_out
    table, images = build_table()
    body = "\n".join(cpp_literal_lines(table))
    source = f"""// Generated by tools/embedded_images/make_embedded_images.py; do not edit by hand.
// The built-in image table: {len(images)} images, {len(table)} bytes.
#include "platform/EmbeddedImages.h"

// One byte more than the table for the literal's terminator, which is not part of the table.
alignas(16) const unsigned char g_EmbeddedImageTable[{len(table) + 1}] =
{body};

const uint32_t g_EmbeddedImageTableSize = {len(table)};
"""
    with open(out_path, "w") as f:
        f.write(source)
    print(f"wrote {out_path}: {len(images)} images, {len(table)} bytes "
          f"(PNG sizes {len(images[16])} and {len(images[17])})")


if __name__ == "__main__":
    main()
