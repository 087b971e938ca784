#!/usr/bin/env python3
"""POP3 servers that misbehave, for bench/scale.sh, on loopback.

    faultpop3.py PORTS_FILE [--limit SECONDS]

Opens one listener per behaviour on a free port of 127.0.0.1 and writes
"NAME PORT" lines to PORTS_FILE (written whole, then renamed into place), then
serves every connection of every listener until SIGTERM or --limit seconds
(default 900). Each listener serves any number of connections, one dialogue
each, over three small messages:

    ok            the plain dialogue (USER, PASS, STAT, TOP n 0, LIST n,
                  RETR n, QUIT; anything else "-ERR")
    reset-connect reset (RST) as soon as the connection is accepted
    reset-greeting
                  the whole greeting, then a reset
    reset-CMD     the plain dialogue until CMD (USER, PASS, STAT, TOP, LIST,
                  RETR) arrives; then the first part of its reply (a multi-
                  line reply: the status line and half the text), and a reset
    stall-TOP     the plain dialogue until TOP arrives; then silence until the
                  client closes
    drip          the plain dialogue over the first message alone, every byte
                  of every reply 50 ms after the one before (about 8 s)
    drip-long     like drip, but the header of message 1 is 200 bytes longer,
                  so its TOP reply takes more than 10 s

The client's lines go nowhere: the bench judges by what the client shows.
"""

import asyncio
import os
import signal
import socket
import struct
import sys

MESSAGES = [
    ("From: Drip <drip@example.org>\r\nSubject: one\r\nMessage-ID: <f1@example.org>\r\n", "Line one.\r\n"),
    ("From: Drip <drip@example.org>\r\nSubject: two\r\nMessage-ID: <f2@example.org>\r\n", "Line two.\r\n"),
    ("From: Drip <drip@example.org>\r\nSubject: three\r\nMessage-ID: <f3@example.org>\r\n", "Line three.\r\n"),
]
DRIP_SECONDS = 0.05
COMMANDS = ("USER", "PASS", "STAT", "TOP", "LIST", "RETR")


def headers(name):
    # The drips serve one message: each byte costs 50 ms.
    h = [m[0] for m in MESSAGES[:1 if name.startswith("drip") else None]]
    if name == "drip-long":
        h[0] += "X-Padding: " + "p" * 186 + "\r\n"  # 200 bytes more
    return h


def source(name, i):
    return headers(name)[i] + "\r\n" + MESSAGES[i][1]


def reply(name, line):
    """The reply to one command line, and whether the dialogue ends."""
    words = line.split()
    cmd = words[0].upper() if words else ""
    arg = int(words[1]) if len(words) > 1 and words[1].isdigit() else 0
    n = len(headers(name))
    if cmd in ("USER", "PASS"):
        return "+OK\r\n", False
    if cmd == "STAT":
        return "+OK %d %d\r\n" % (n, sum(len(source(name, i)) for i in range(n))), False
    if cmd == "QUIT":
        return "+OK bye\r\n", True
    if 1 <= arg <= n:
        if cmd == "LIST":
            return "+OK %d %d\r\n" % (arg, len(source(name, arg - 1))), False
        if cmd == "TOP":
            return "+OK\r\n" + headers(name)[arg - 1] + "\r\n.\r\n", False
        if cmd == "RETR":
            s = source(name, arg - 1)
            return "+OK %d octets\r\n%s.\r\n" % (len(s), s), False
    return "-ERR no\r\n", False


def reset(writer):
    # Linger 0: the close sends RST instead of FIN.
    sock = writer.get_extra_info("socket")
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    writer.transport.abort()


async def send(writer, name, text):
    data = text.encode("latin-1")
    if name.startswith("drip"):
        for i in range(len(data)):
            writer.write(data[i:i + 1])
            await writer.drain()
            await asyncio.sleep(DRIP_SECONDS)
    else:
        writer.write(data)
        await writer.drain()


async def partial_then_reset(writer, text):
    """The status line and half of what follows (or half of a one-line
    reply), and a reset once it has left."""
    first = text.find("\r\n") + 2
    cut = first + (len(text) - first) // 2 if first < len(text) else len(text) // 2
    writer.write(text[:max(cut, 1)].encode("latin-1"))
    await writer.drain()
    await asyncio.sleep(0.02)
    reset(writer)


async def serve(name, reader, writer):
    try:
        if name == "reset-connect":
            reset(writer)
            return
        await send(writer, name, "+OK fault server ready\r\n")
        if name == "reset-greeting":
            await asyncio.sleep(0.02)
            reset(writer)
            return
        while True:
            line = await reader.readline()
            if not line:
                break
            text = line.decode("latin-1").rstrip("\r\n")
            answer, last = reply(name, text)
            cmd = text.split()[0].upper() if text.split() else ""
            if name == "reset-" + cmd:
                await partial_then_reset(writer, answer)
                return
            if name == "stall-" + cmd:
                while await reader.read(4096):
                    pass
                break
            await send(writer, name, answer)
            if last:
                break
        writer.close()
    except (ConnectionError, OSError, asyncio.CancelledError):
        # A client gone, or the server stopping.
        writer.transport.abort()


async def main(ports_file, limit):
    names = ["ok", "reset-connect", "reset-greeting"] + ["reset-" + c for c in COMMANDS] + ["stall-TOP", "drip", "drip-long"]
    servers = []
    lines = []
    for name in names:
        srv = await asyncio.start_server(lambda r, w, n=name: serve(n, r, w), "127.0.0.1", 0)
        servers.append(srv)
        lines.append("%s %d\n" % (name, srv.sockets[0].getsockname()[1]))
    tmp = ports_file + ".tmp"
    with open(tmp, "w", encoding="ascii") as f:
        f.write("".join(lines))
    os.replace(tmp, ports_file)
    stop = asyncio.Event()
    loop = asyncio.get_running_loop()
    loop.add_signal_handler(signal.SIGTERM, stop.set)
    loop.add_signal_handler(signal.SIGINT, stop.set)
    try:
        await asyncio.wait_for(stop.wait(), limit)
    except asyncio.TimeoutError:
        pass
    for srv in servers:
        srv.close()


if __name__ == "__main__":
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    lim = 900.0
    if "--limit" in sys.argv:
        lim = float(sys.argv[sys.argv.index("--limit") + 1])
    asyncio.run(main(sys.argv[1], lim))
