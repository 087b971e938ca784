#!/usr/bin/env python3
"""The pipelined peer of the fast check in bench/fastcheck.sh, written for the
benchmark and run natively: the same dialogue as "vestrel-cli check --fast"
(USER, PASS; STAT, UIDL and LIST sent together; then TOP n 0 for every
message, at most WINDOW requests unanswered, sending while it reads; QUIT),
over a plain socket with nothing more than the replies' framing parsed.

    pipelined_check.py HOST PORT USER [WINDOW]     (password from VESTREL_PASSWORD)

Prints "session-ms: T messages: N headers: B", where T runs from the start
of the connect to the reply to QUIT and B is the bytes of the header blocks.
"""

import os
import socket
import sys
import time


class Replies:
    """Cuts the received bytes into replies: single lines, or multi-line ones
    ended by a line holding one dot."""

    def __init__(self, sock):
        self.sock = sock
        self.buf = b""
        self.pos = 0

    def _line(self):
        while True:
            end = self.buf.find(b"\r\n", self.pos)
            if end >= 0:
                line = self.buf[self.pos:end]
                self.pos = end + 2
                return line
            self.buf = self.buf[self.pos:]
            self.pos = 0
            chunk = self.sock.recv(1 << 16)
            if not chunk:
                raise SystemExit("connection closed")
            self.buf += chunk

    def single(self):
        line = self._line()
        if not line.startswith(b"+"):
            raise SystemExit("refused: %r" % line)
        return line

    def multi(self):
        self.single()
        # The body in one slice: up to the terminating line.
        while True:
            end = self.buf.find(b"\r\n.\r\n", self.pos - 2 if self.pos >= 2 else 0)
            if end >= 0 and end + 2 >= self.pos:
                body = self.buf[self.pos:end + 2]
                self.pos = end + 5
                return body
            if self.pos > 2:  # what was taken goes, so that the buffer stays short
                self.buf = self.buf[self.pos - 2:]
                self.pos = 2
            chunk = self.sock.recv(1 << 16)
            if not chunk:
                raise SystemExit("connection closed")
            self.buf += chunk


def check(host, port, user, password, window):
    start = time.perf_counter()
    sock = socket.create_connection((host, port), timeout=60)
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    r = Replies(sock)
    r.single()
    sock.sendall(b"USER %s\r\n" % user.encode())
    r.single()
    sock.sendall(b"PASS %s\r\n" % password.encode())
    r.single()
    sock.sendall(b"STAT\r\nUIDL\r\nLIST\r\n")
    count = int(r.single().split()[1])
    uidl = r.multi()
    listing = r.multi()
    if uidl.count(b"\r\n") != count or listing.count(b"\r\n") != count:
        raise SystemExit("listings at odds with STAT")
    sent = answered = headers = 0
    while answered < count:
        if sent < count and sent - answered < window:
            top = min(count, answered + window)
            sock.sendall(b"".join(b"TOP %d 0\r\n" % n for n in range(sent + 1, top + 1)))
            sent = top
        headers += len(r.multi())
        answered += 1
    sock.sendall(b"QUIT\r\n")
    r.single()
    sock.close()
    return (time.perf_counter() - start) * 1000.0, count, headers


def main():
    if len(sys.argv) not in (4, 5) or "VESTREL_PASSWORD" not in os.environ:
        raise SystemExit(__doc__)
    window = int(sys.argv[4]) if len(sys.argv) == 5 else 64
    ms, count, headers = check(sys.argv[1], int(sys.argv[2]), sys.argv[3], os.environ["VESTREL_PASSWORD"], window)
    print("session-ms: %.3f messages: %d headers: %d" % (ms, count, headers))


if __name__ == "__main__":
    main()
