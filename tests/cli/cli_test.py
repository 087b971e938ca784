#!/usr/bin/env python3
"""Black-box test of vestrel-cli: what goes in on standard input comes out
on standard output byte for byte (zero bytes, 0xFF, CR LF and Ctrl+Z
included), decoding errors exit 1 with the decoder's message on standard
error, bad usage exits 2.

    cli_test.py [--emulator WRAPPER] CLI
"""
import argparse
import base64
import binascii
import random
import subprocess
import sys

FORMAT_ERROR = b"UUCODE: Message format error"
ALL_BYTES = bytes(range(256))

# The 64 basic Cyrillic letters (no Yo), capitals then small letters.
LETTERS = [chr(c) for c in range(0x410, 0x450)]


def converted(data, source, target):
    """ConvertCharSet, worked out with Python's codecs as the authority."""
    codecs = {0: "cp866", 1: "cp1251", 2: "koi8_r"}
    out = bytearray()
    for b in data:
        ch = bytes([b]).decode(codecs[source], errors="replace")
        out += ch.encode(codecs[target]) if ch in LETTERS else bytes([b])
    return bytes(out)


def uu_line(data):
    """One uuencoded line (count character and data, no line end)."""
    return binascii.b2a_uu(data)[:-1]


def cases():
    rnd = random.Random(1251)
    koi8_privet = "Привет".encode("koi8_r")
    b64_all = base64.encodebytes(ALL_BYTES * 4).replace(b"\n", b"\r\n")
    no_equals = bytes(b for b in ALL_BYTES if b != ord("=")) * 3
    big = bytes(rnd.randrange(256) for _ in range(1 << 20))
    yield ["decode-qp"], b"caf=E9 ab=\r\ncd caf=e9 a=3D41", b"caf\xe9 abcd caf=e9 a=41", 0
    yield ["decode-qp"], no_equals, no_equals, 0  # every other byte passes unchanged
    yield ["decode-qp"], b"", b"", 0
    yield ["decode-base64"], b64_all, ALL_BYTES * 4, 0
    yield ["decode-base64"], b"AAAA//8=", b"\x00\x00\x00\xff\xff", 0
    yield ["decode-base64"], b"QQ==QUI=", b"AAB", 0
    yield ["decode-header"], b"  =?koi8-r?B?8NLJ18XU?=  ", b"\xf0\xd2\xc9\xd7\xc5\xd4", 0
    yield ["decode-header"], b"Re: =?koi8-r?Q?=F0=D2?= =?koi8-r?Q?=C9?=", b"Re: \xf0\xd2 \xc9", 0
    yield ["decode-header"], b"=?x?U?abc?=", b"", 1
    yield ["uudecode-line"], b"#86)D", b"abd", 0
    yield ["uudecode-line"], uu_line(bytes(range(200, 245))), bytes(range(200, 245)), 0
    yield ["uudecode-line"], b"M" + b"!" * 10, b"", 1  # a full line that is too short
    yield ["uudecode-line"], b"#86)d", b"", 1          # a lower-case letter
    yield ["uudecode-line"], b"_86)D", b"abd" + b"\x00" * 42, 0  # count 63: at most 45 bytes
    yield ["uudecode-line"], b"", b"", 0
    yield ["convert", "2", "1"], koi8_privet, "Привет".encode("cp1251"), 0
    for source in (0, 1, 2):
        for target in (0, 1, 2):
            yield ["convert", str(source), str(target)], ALL_BYTES, converted(ALL_BYTES, source, target), 0
    yield ["convert", "-1", "0"], ALL_BYTES, ALL_BYTES, 0
    yield ["convert", "1", "1"], big, big, 0
    message = b"From: a\r\nX-Subject: no\r\nsubject:  =?w?Q?b_c?= \r\n\x1a\r\n\r\nbody\x00\xff\r\n\r\nmore"
    yield ["header-value", "Subject:"], message, b"b c", 0
    yield ["header-value", "Date:"], message, b"", 0
    yield ["header-value", "Subject:"], b"Subject: =?k?U?bad?=\r\n", b"", 1
    yield ["header-block"], message, b"From: a\r\nX-Subject: no\r\nsubject:  =?w?Q?b_c?= \r\n\x1a", 0
    yield ["message-body"], message, b"body\x00\xff\r\n\r\nmore", 0
    yield ["header-block"], b"A: 1\r\nB: 2\r\n", b"A: 1\r\nB: 2\r\n", 0  # no empty line: all header
    yield ["message-body"], b"A: 1\r\nB: 2\r\n", b"", 0
    for usage in ([], ["nonsense"], ["decode-qp", "x"], ["convert", "1"], ["convert", "3", "1"],
                  ["convert", "-2", "1"], ["convert", "1", "-1"], ["convert", "x", "1"],
                  ["convert", "1", " 1"], ["convert", "1", "1", "1"], ["header-value"],
                  ["header-value", "A:", "B:"], ["header-block", "x"]):
        yield usage, b"ignored", b"", 2


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--emulator")
    parser.add_argument("cli")
    args = parser.parse_args()
    prefix = [args.emulator] if args.emulator else []
    failures = 0
    count = 0
    for argv, stdin, stdout, code in cases():
        count += 1
        run = subprocess.run(prefix + [args.cli] + argv, input=stdin, capture_output=True, timeout=60)
        problems = []
        if run.returncode != code:
            problems.append(f"exit code {run.returncode}, expected {code}")
        if run.stdout != stdout:
            problems.append(f"standard output {run.stdout[:80]!r}... ({len(run.stdout)} bytes), "
                            f"expected {stdout[:80]!r}... ({len(stdout)} bytes)")
        if code == 1 and FORMAT_ERROR not in run.stderr:
            problems.append(f"standard error {run.stderr!r} lacks the decoder's message")
        if code != 0 and not run.stderr.strip():
            problems.append("nothing on standard error")
        if code == 0 and run.stderr:
            problems.append(f"standard error {run.stderr!r}")
        if problems:
            failures += 1
            print(f"FAIL vestrel-cli {' '.join(argv)}: " + "; ".join(problems))
    # Help is not an error.
    run = subprocess.run(prefix + [args.cli, "--help"], capture_output=True, timeout=60)
    if run.returncode != 0 or b"decode-qp" not in run.stdout:
        failures += 1
        print(f"FAIL vestrel-cli --help: exit code {run.returncode}, output {run.stdout[:80]!r}")
    print(f"{count + 1 - failures} of {count + 1} invocations as expected")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
