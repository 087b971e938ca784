#!/usr/bin/env python3
"""Draws the program's icons from the pixel maps in icons.txt.

Writes one 16-colour .ico file per icon name into the icons/ folder beside
this script (each file holds the images of its maps, largest first). The
.ico files are committed, so the build never needs Python; run this again
after changing icons.txt:

    python3 src/resources/make_icons.py
"""
import os
import struct
import sys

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
    count = len(images)
    out = struct.pack("<HHH", 0, 1, count)
    offset = 6 + 16 * count
    data = b""
    for size, image in images:
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 16, 0, 1, 4,
                           len(image), offset + len(data))
        data += image
    return out + data


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    maps = read_maps(os.path.join(here, "icons.txt"))
    names = []
    images = {}
    for name, size, rows in maps:
        if name not in images:
            names.append(name)
            images[name] = []
        images[name].append((size, ico_image(rows)))
    outdir = os.path.join(here, "icons")
    os.makedirs(outdir, exist_ok=True)
    for name in names:
        ordered = sorted(images[name], key=lambda e: -e[0])
        with open(os.path.join(outdir, name + ".ico"), "wb") as f:
            f.write(ico_file(ordered))
    print(f"wrote {len(names)} icons to {outdir}")


if __name__ == "__main__":
    main()
