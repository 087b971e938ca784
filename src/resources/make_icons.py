#!/usr/bin/env python3
"""Draws the program's icons.

Writes one .ico file per icon name into the icons/ folder beside this
script. Each file holds first the 16-colour images of the pixel maps in
icons.txt (largest first; 16 x 16 is the picture shown at 96 DPI, and
loading an icon at size 0 takes the size of the first image), then 32-bit
images with alpha, drawn here at the sizes of higher DPI: the mailbox with
its flag and, for the status icons, the white square with the digit, "9+",
"!" or "E". The .ico files are committed, so the build never needs Python;
run this again after changing icons.txt or the drawing:

    python3 src/resources/make_icons.py [--png DIR]

--png also writes every drawn image, and a sheet of all of them, as PNG
files into DIR, to look at.
"""
import math
import os
import struct
import sys
import zlib

# The 16 colours of the VGA palette in palette order, and the letter of each.
PALETTE = [
    ("K", (0x00, 0x00, 0x00)), ("r", (0x80, 0x00, 0x00)),
    ("g", (0x00, 0x80, 0x00)), ("y", (0x80, 0x80, 0x00)),
    ("n", (0x00, 0x00, 0x80)), ("m", (0x80, 0x00, 0x80)),
    ("c", (0x00, 0x80, 0x80)), ("G", (0xC0, 0xC0, 0xC0)),
    ("D", (0x80, 0x80, 0x80)), ("R", (0xFF, 0x00, 0x00)),
    ("L", (0x00, 0xFF, 0x00)), ("Y", (0xFF, 0xFF, 0x00)),
    ("B", (0x00, 0x00, 0xFF)), ("M", (0xFF, 0x00, 0xFF)),
    ("C", (0x00, 0xFF, 0xFF)), ("W", (0xFF, 0xFF, 0xFF)),
]
INDEX = {letter: i for i, (letter, _) in enumerate(PALETTE)}
TRANSPARENT = "."


def fail(path, lineno, message):
    sys.exit(f"{path}:{lineno}: {message}")


def read_maps(path):
    """Returns [(name, size, rows)] in file order, with "over" maps resolved."""
    with open(path, encoding="ascii") as f:
        lines = [line.rstrip("\n") for line in f]
    maps = []
    by_key = {}
    i = 0
    while i < len(lines):
        line = lines[i].strip()
        i += 1
        if not line or line.startswith("#"):
            continue
        words = line.split()
        if words[0] != "icon" or len(words) not in (3, 5) or \
                (len(words) == 5 and words[3] != "over"):
            fail(path, i, "expected 'icon NAME SIZE [over BASE]'")
        name, size = words[1], int(words[2])
        base = None
        if len(words) == 5:
            base = by_key.get((words[4], size))
            if base is None:
                fail(path, i, f"no earlier {size}x{size} map of {words[4]}")
        rows = []
        start = i
        while i < len(lines) and len(rows) < size:
            row = lines[i]
            if not row.strip() or row.startswith("#") or row.startswith("icon "):
                break
            i += 1
            if len(row) != size:
                fail(path, i, f"row of {len(row)} pixels, expected {size}")
            bad = set(row) - set(INDEX) - {TRANSPARENT}
            if bad:
                fail(path, i, f"unknown colour letters {sorted(bad)}")
            rows.append(row)
        if not rows and base is not None:
            rows = list(base)          # an exact copy of the base picture
        elif len(rows) != size:
            fail(path, start, f"{len(rows)} rows, expected {size}")
        elif base is not None:
            rows = ["".join(b if c == TRANSPARENT else c for c, b in zip(row, brow))
                    for row, brow in zip(rows, base)]
        if (name, size) in by_key:
            fail(path, start, f"second {size}x{size} map of {name}")
        by_key[(name, size)] = rows
        maps.append((name, size, rows))
    return maps


def ico_image(rows):
    """One image of an .ico file: header, palette, colour bits, mask bits."""
    size = len(rows)
    color_stride = (size * 4 + 31) // 32 * 4
    mask_stride = (size + 31) // 32 * 4
    color = bytearray()
    mask = bytearray()
    for row in reversed(rows):          # bitmaps are stored bottom-up
        line = bytearray(color_stride)
        bits = bytearray(mask_stride)
        for x, c in enumerate(row):
            if c == TRANSPARENT:
                bits[x // 8] |= 0x80 >> (x % 8)
                value = 0
            else:
                value = INDEX[c]
            line[x // 2] |= value << (4 if x % 2 == 0 else 0)
        color += line
        mask += bits
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0,
                         len(color) + len(mask), 0, 0, 16, 0)
    palette = b"".join(struct.pack("BBBB", b, g, r, 0) for _, (r, g, b) in PALETTE)
    return header + palette + bytes(color) + bytes(mask)


def ico_file(images):
    """images: (size, bits per pixel, image) in directory order."""
    count = len(images)
    out = struct.pack("<HHH", 0, 1, count)
    offset = 6 + 16 * count
    data = b""
    for size, bpp, image in images:
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 16 if bpp == 4 else 0, 0, 1, bpp,
                           len(image), offset + len(data))
        data += image
    return out + data


# --- 32-bit images with alpha ---------------------------------------------

# Sizes of the drawn images: the status icons at every size the notification
# area asks for from 120 to 192 DPI and the 32 x 32 of the large icon; the
# program icon beside its own 32 x 32 map.
STATUS_SIZES = (48, 32, 24, 20)
MAIN_SIZES = (48, 24, 20)

RGB = {letter: rgb for letter, rgb in PALETTE}
SAMPLES = 4          # per pixel and axis


class Canvas:
    """RGBA pixels (straight alpha, 0..1), painted shape by shape."""

    def __init__(self, size):
        self.size = size
        self.px = [[(0.0, 0.0, 0.0, 0.0)] * size for _ in range(size)]

    def fill(self, inside, colour, box=None):
        """Paints colour where inside(x, y) holds, by coverage of samples.
        box (x0, y0, x1, y1) limits the pixels looked at."""
        n = self.size
        x0, y0, x1, y1 = box or (0, 0, n, n)
        x0, y0 = max(0, int(math.floor(x0))), max(0, int(math.floor(y0)))
        x1, y1 = min(n, int(math.ceil(x1))), min(n, int(math.ceil(y1)))
        r, g, b = (c / 255 for c in RGB[colour])
        step = 1 / SAMPLES
        offs = [(i + 0.5) * step for i in range(SAMPLES)]
        for y in range(y0, y1):
            row = self.px[y]
            for x in range(x0, x1):
                hits = sum(1 for dy in offs for dx in offs if inside(x + dx, y + dy))
                if not hits:
                    continue
                a = hits / (SAMPLES * SAMPLES)
                pr, pg, pb, pa = row[x]
                oa = a + pa * (1 - a)
                row[x] = ((r * a + pr * pa * (1 - a)) / oa, (g * a + pg * pa * (1 - a)) / oa,
                          (b * a + pb * pa * (1 - a)) / oa, oa)

    def rect(self, x0, y0, x1, y1, colour):
        self.fill(lambda x, y: x0 <= x < x1 and y0 <= y < y1, colour, (x0, y0, x1, y1))

    def round_rect(self, x0, y0, x1, y1, rtl, rtr, colour):
        """A rectangle whose top corners are rounded with radii rtl, rtr."""
        def inside(x, y):
            if not (x0 <= x < x1 and y0 <= y < y1):
                return False
            if rtl and x < x0 + rtl and y < y0 + rtl:
                return (x - x0 - rtl) ** 2 + (y - y0 - rtl) ** 2 <= rtl * rtl
            if rtr and x > x1 - rtr and y < y0 + rtr:
                return (x - x1 + rtr) ** 2 + (y - y0 - rtr) ** 2 <= rtr * rtr
            return True
        self.fill(inside, colour, (x0, y0, x1, y1))

    def strokes(self, lines, width, colour):
        """Polylines of the given width with round ends and joins."""
        segs = []
        for line in lines:
            if len(line) == 1:
                segs.append((line[0], line[0]))
            segs += list(zip(line, line[1:]))
        r = width / 2

        def inside(x, y):
            for (ax, ay), (bx, by) in segs:
                dx, dy = bx - ax, by - ay
                ln = dx * dx + dy * dy
                t = 0 if ln == 0 else max(0, min(1, ((x - ax) * dx + (y - ay) * dy) / ln))
                if (x - ax - t * dx) ** 2 + (y - ay - t * dy) ** 2 <= r * r + 1e-9:
                    return True
            return False
        xs = [p[0] for s in segs for p in s]
        ys = [p[1] for s in segs for p in s]
        self.fill(inside, colour, (min(xs) - r - 1, min(ys) - r - 1, max(xs) + r + 1, max(ys) + r + 1))


def draw_mailbox(c):
    """The grey mailbox on its post with the red flag raised, in whole pixels
    so that its edges stay sharp."""
    n = c.size
    ow = 1 if n <= 32 else 2                     # outline
    left, right = round(0.125 * n), n
    top, bottom = round(0.22 * n), round(0.69 * n)
    arch, corner = round(0.22 * n), round(0.09 * n)
    # Post and foot.
    px0, px1 = round(0.44 * n), round(0.63 * n)
    c.rect(px0, bottom - ow, px1, n - ow, "K")
    mid = (px0 + px1) // 2
    c.rect(px0 + ow, bottom, mid, n - ow, "G")
    c.rect(mid, bottom, px1 - ow, n - ow, "D")
    fx0, fx1 = round(0.30 * n), round(0.78 * n)
    foot = max(ow * 2 + 1, round(0.07 * n))
    c.rect(fx0, n - foot, fx1, n, "K")
    c.rect(fx0 + ow, n - foot + ow, fx1 - ow, n - ow, "D")
    # Body: outline, light edge at the top and left, grey face, dark band at
    # the bottom and the line where the front meets the side.
    c.round_rect(left, top, right, bottom, arch, corner, "K")
    c.round_rect(left + ow, top + ow, right - ow, bottom - ow, arch - ow, corner - ow, "W")
    hw = max(1, round(n / 24))
    c.round_rect(left + ow + hw, top + ow + hw, right - ow, bottom - ow, arch - ow - hw, corner - ow, "G")
    band = max(1, round(n / 20))
    c.rect(left + ow, bottom - ow - band, right - ow, bottom - ow, "D")
    front = left + round(0.14 * n)
    c.rect(front, top + arch // 2 + ow, front + max(1, ow), bottom - ow, "D")
    # Flag on its pole, the pole's knob on the body.
    pw = 1 if n <= 32 else 2
    pole = round(0.69 * n)
    flag_top = round(0.06 * n)
    knob_y = round(0.40 * n)
    c.rect(pole, flag_top, pole + pw, knob_y, "r")
    c.rect(pole + pw, flag_top, pole + pw + round(0.22 * n), flag_top + round(0.14 * n), "R")
    ks = max(3, round(0.11 * n))
    kx = pole + pw // 2 - ks // 2
    c.rect(kx, knob_y, kx + ks, knob_y + ks, "K")
    if ks >= 3:
        c.rect(kx + 1, knob_y + 1, kx + ks - 1, knob_y + ks - 1, "D")


# Glyphs as polylines on a grid 4 wide and 6 high.
GLYPHS = {
    "0": [[(1, 0), (3, 0), (4, 1), (4, 5), (3, 6), (1, 6), (0, 5), (0, 1), (1, 0)]],
    "1": [[(0.5, 1.5), (2, 0), (2, 6)], [(0.5, 6), (3.5, 6)]],
    "2": [[(0, 1), (1, 0), (3, 0), (4, 1), (4, 2), (0, 6), (4, 6)]],
    "3": [[(0, 1), (1, 0), (3, 0), (4, 1), (4, 2), (3, 3), (1.5, 3)],
          [(3, 3), (4, 4), (4, 5), (3, 6), (1, 6), (0, 5)]],
    "4": [[(3, 6), (3, 0), (0, 4), (4, 4)]],
    "5": [[(4, 0), (0, 0), (0, 3), (3, 3), (4, 4), (4, 5), (3, 6), (1, 6), (0, 5)]],
    "6": [[(3.5, 0), (1, 0), (0, 1), (0, 5), (1, 6), (3, 6), (4, 5), (4, 4), (3, 3), (0, 3)]],
    "7": [[(0, 0), (4, 0), (4, 1), (1.5, 4), (1.5, 6)]],
    "8": [[(1, 0), (3, 0), (4, 1), (4, 2), (3, 3), (1, 3), (0, 2), (0, 1), (1, 0)],
          [(1, 3), (0, 4), (0, 5), (1, 6), (3, 6), (4, 5), (4, 4), (3, 3)]],
    "9": [[(4, 3), (1, 3), (0, 2), (0, 1), (1, 0), (3, 0), (4, 1), (4, 5), (3, 6), (0.5, 6)]],
    "!": [[(2, 0), (2, 2.8)], [(2, 6)]],
    "E": [[(4, 0), (0, 0), (0, 6), (4, 6)], [(0, 3), (3, 3)]],
    "+": [[(2, 1), (2, 5)], [(0, 3), (4, 3)]],
}

# Per size: the square's width (and the wider one of "9+") and height, the
# glyph's box and its stroke width, all in pixels.
BADGES = {20: (12, 14, 16, 6, 8, 1), 24: (14, 16, 19, 7, 10, 2),
          32: (18, 21, 25, 9, 13, 2), 48: (26, 31, 37, 14, 20, 3)}


def glyph_lines(ch, x0, y0, gw, gh, sw):
    """The glyph's polylines in a box gw x gh at (x0, y0); every point on the
    pixel grid of the stroke, so that straight strokes stay sharp."""
    def snap(v, span):
        return sw / 2 + round(v / 4 * (span - sw)) if span > sw else span / 2
    return [[(x0 + snap(x, gw), y0 + snap(y * 4 / 6, gh)) for x, y in line] for line in GLYPHS[ch]]


def draw_badge(c, text):
    """The white, black-framed square in front of the mailbox's lower left
    part with text ("1".."9", "9+", "!", "E")."""
    n = c.size
    w, h, wide, gw, gh, sw = BADGES[n]
    fw = 1 if n <= 32 else 2                     # frame
    if len(text) == 2:
        w = wide
    y0 = n - h
    c.rect(0, y0, w, n, "K")
    c.rect(fw, y0 + fw, w - fw, n - fw, "W")
    colour = "R" if text in ("!", "E") else "K"
    if text == "!":
        sw += 1
    gy = y0 + (h - gh) // 2
    if len(text) == 1:
        gx = (w - gw) // 2
        c.strokes(glyph_lines(text, gx, gy, gw, gh, sw), sw, colour)
    else:
        # "9" and a smaller plus beside its top, as the 16 x 16 picture has them.
        gx = fw + max(1, (w - 2 * fw - gw - (gw * 2) // 3 - 1) // 2)
        c.strokes(glyph_lines("9", gx, gy, gw, gh, sw), sw, colour)
        pw = max(3, (gw * 2) // 3)
        psw = max(1, sw - 1)
        c.strokes(glyph_lines("+", gx + gw + 1, gy, pw, pw * 6 // 4, psw), psw, colour)


BADGE_TEXT = {"MBOX%d" % d: str(d) for d in range(1, 10)}
BADGE_TEXT.update({"MBOX99": "9+", "MBOX0W": "!", "MBOX0E": "E"})


def drawn_image(name, size):
    c = Canvas(size)
    draw_mailbox(c)
    if name in BADGE_TEXT:
        draw_badge(c, BADGE_TEXT[name])
    return [[tuple(min(255, max(0, round(v * 255))) for v in p) for p in row] for row in c.px]


def ico_image32(pixels):
    """One 32-bit image of an .ico file (straight alpha) with its mask."""
    size = len(pixels)
    mask_stride = (size + 31) // 32 * 4
    color = bytearray()
    mask = bytearray()
    for row in reversed(pixels):
        bits = bytearray(mask_stride)
        for x, (r, g, b, a) in enumerate(row):
            color += bytes((b, g, r, a))
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0,
                         len(color) + len(mask), 0, 0, 0, 0)
    return header + bytes(color) + bytes(mask)


def png(path, pixels):
    """pixels: rows of (r, g, b, a)."""
    h, w = len(pixels), len(pixels[0])
    raw = b"".join(b"\0" + bytes(v for p in row for v in p) for row in pixels)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + \
            struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def sheet(images, zoom=4):
    """All drawn images of each name in a row, magnified, on light grey."""
    names = list(images)
    cell = 48 * zoom + 8
    sizes = sorted({s for imgs in images.values() for s in imgs})
    width = len(sizes) * cell
    out = [[(212, 208, 200, 255)] * width for _ in range(len(names) * cell)]
    for row, name in enumerate(names):
        for col, size in enumerate(sizes):
            img = images[name].get(size)
            if not img:
                continue
            for y in range(size * zoom):
                for x in range(size * zoom):
                    r, g, b, a = img[y // zoom][x // zoom]
                    br, bg, bb, _ = out[row * cell + y][col * cell + x]
                    f = a / 255
                    out[row * cell + y][col * cell + x] = (round(r * f + br * (1 - f)), round(g * f + bg * (1 - f)),
                                                           round(b * f + bb * (1 - f)), 255)
    return out


def main():
    args = sys.argv[1:]
    pngdir = None
    if args[:1] == ["--png"] and len(args) == 2:
        pngdir = args[1]
    elif args:
        sys.exit(__doc__)
    here = os.path.dirname(os.path.abspath(__file__))
    maps = read_maps(os.path.join(here, "icons.txt"))
    names = []
    images = {}
    for name, size, rows in maps:
        if name not in images:
            names.append(name)
            images[name] = []
        images[name].append((size, 4, ico_image(rows)))
    outdir = os.path.join(here, "icons")
    os.makedirs(outdir, exist_ok=True)
    drawn = {}
    for name in names:
        ordered = sorted(images[name], key=lambda e: -e[0])
        sizes = MAIN_SIZES if name == "MAINICON" else STATUS_SIZES
        drawn[name] = {size: drawn_image(name, size) for size in sizes}
        ordered += [(size, 32, ico_image32(drawn[name][size])) for size in sizes]
        with open(os.path.join(outdir, name + ".ico"), "wb") as f:
            f.write(ico_file(ordered))
    if pngdir:
        os.makedirs(pngdir, exist_ok=True)
        for name, by_size in drawn.items():
            for size, img in by_size.items():
                png(os.path.join(pngdir, f"{name}-{size}.png"), img)
        png(os.path.join(pngdir, "sheet.png"), sheet(drawn))
    print(f"wrote {len(names)} icons to {outdir}")


if __name__ == "__main__":
    main()
