#!/usr/bin/env python3
"""Writes codepages.txt beside this script: for each code page the program
converts, the character Python's codec gives each of the 256 bytes (four
hexadecimal digits) or "----" where the codec has none. The code page test
compares the system's conversion (Windows' or Wine's MultiByteToWideChar,
natively iconv) with it.

    tests/reference/make_codepages.py
"""
import os

PAGES = [(866, "cp866"), (1250, "cp1250"), (1251, "cp1251"), (1252, "cp1252"), (20866, "koi8_r"),
         (21866, "koi8_u"), (28591, "iso8859_1"), (28592, "iso8859_2"), (28595, "iso8859_5")]

lines = ["# code page, then the character of each byte 00..FF by Python's codec (---- for none);",
         "# made by make_codepages.py"]
for cp, codec in PAGES:
    chars = []
    for b in range(256):
        try:
            chars.append("%04X" % ord(bytes([b]).decode(codec)))
        except UnicodeDecodeError:
            chars.append("----")
    lines.append("%d %s" % (cp, " ".join(chars)))
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "codepages.txt"), "w", encoding="ascii") as f:
    f.write("\n".join(lines) + "\n")
