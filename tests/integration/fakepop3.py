#!/usr/bin/env python3
"""A scripted POP3 server for fault tests, on loopback.

    fakepop3.py DIALOGUE TRANSCRIPT [--limit SECONDS] [--certs DIR]

Listens on 127.0.0.1 on a free port, prints "PORT <n>" on its standard
output, accepts one connection and plays DIALOGUE. Everything the client sends
is written to TRANSCRIPT, one line per line received (CR LF removed, bytes
outside printable ASCII escaped), then "<eof>" when the client closed its
side. The server ends by itself after the dialogue, or after --limit seconds
(default 30) whatever happens; the test may also end it by its PID.

Dialogue files: one directive a line; empty lines and lines starting with "#"
are ignored. TEXT takes the escapes \\r \\n \\t \\0 \\xHH \\\\ and the
repetition {{COUNT*PIECE}} (PIECE repeated COUNT times).

    send TEXT        TEXT and CR LF in one write
    raw TEXT         TEXT alone (no CR LF added), in one write
    bytewise TEXT    TEXT and CR LF, one byte per TCP segment
    expect TEXT      read one line from the client (it goes to the transcript)
    expect-close     wait until the client closes its side
    pause MS         sleep MS milliseconds
    hold             read until the client closes (the limit bounds it)
    close            close the connection
    reset            abort the connection (RST)
    swallow          read and drop everything until the client closes; the
                     transcript gets only "<eof>"
    tls NAME [split N]
                     TLS from here on, as the server, with the certificate
                     NAME.pem and key NAME.key of the --certs folder (see
                     tlsca.py); with split, every piece of TLS output goes out
                     in segments of N bytes. The transcript holds the lines
                     received over TLS. A failed handshake writes
                     "<tls-failed>" and ends the dialogue.
    tls-refused NAME [only V]
                     the client must refuse the certificate: the handshake
                     (whatever its outcome on this side), then whatever the
                     client still sends until it closes; "<eof>" at the end.
                     With only, the server speaks TLS version V alone (1.0
                     or 1.1, with the ciphers of security level 0, as
                     OpenSSL refuses those versions otherwise): the client
                     must refuse the version
    close-notify     send TLS's close notify (the connection stays open)

At the end of the dialogue the connection is closed.
"""

import os
import re
import signal
import socket
import ssl
import sys
import time

_REP = re.compile(r"\{\{(\d+)\*([^}]*)\}\}")


def unescape(text):
    """The bytes that TEXT of a directive stands for."""
    text = _REP.sub(lambda m: m.group(2) * int(m.group(1)), text)
    out = bytearray()
    i = 0
    while i < len(text):
        c = text[i]
        if c != "\\" or i + 1 == len(text):
            out += c.encode("latin-1")
            i += 1
            continue
        n = text[i + 1]
        if n == "x":
            out.append(int(text[i + 2:i + 4], 16))
            i += 4
            continue
        out += {"r": b"\r", "n": b"\n", "t": b"\t", "0": b"\0", "\\": b"\\"}[n]
        i += 2
    return bytes(out)


def escape(data):
    """Printable form of received bytes, as the transcript holds them."""
    out = []
    for b in data:
        if b == 0x5C:
            out.append("\\\\")
        elif 32 <= b < 127:
            out.append(chr(b))
        else:
            out.append({13: "\\r", 10: "\\n", 9: "\\t", 0: "\\0"}.get(b, "\\x%02x" % b))
    return "".join(out)


def parse(path):
    steps = []
    with open(path, encoding="latin-1") as f:
        for lineno, line in enumerate(f, 1):
            line = line.rstrip("\r\n")
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            word, _, arg = line.partition(" ")
            if word not in ("send", "raw", "bytewise", "expect", "expect-close",
                            "pause", "hold", "close", "reset", "swallow", "tls",
                            "tls-refused", "close-notify"):
                raise SystemExit("%s:%d: unknown directive %r" % (path, lineno, word))
            steps.append((word, arg))
    return steps


class Session:
    def __init__(self, conn, transcript, certs=None):
        self.conn = conn
        self.transcript = transcript
        self.certs = certs
        self.pending = b""
        self.eof = False
        self.tls = None        # the ssl.SSLObject once TLS runs
        self.split = 0         # TLS output in segments of this many bytes
        self.inbio = self.outbio = None

    def _raw_recv(self):
        try:
            return self.conn.recv(65536)
        except OSError:
            return b""

    def _raw_send(self, data):
        try:
            if not self.split:
                self.conn.sendall(data)
                return
            for i in range(0, len(data), self.split):
                self.conn.sendall(data[i:i + self.split])
                time.sleep(0.002)
        except OSError:
            pass

    def _flush_tls(self):
        data = self.outbio.read()
        if data:
            self._raw_send(data)

    def _tls_recv(self):
        while True:
            try:
                data = self.tls.read(65536)
                self._flush_tls()
                return data
            except ssl.SSLWantReadError:
                self._flush_tls()
                raw = self._raw_recv()
                if not raw:
                    return b""
                self.inbio.write(raw)
            except (ssl.SSLError, OSError):
                return b""

    def start_tls(self, name, split=0, only=None):
        """The server's side of a TLS handshake; False when it failed."""
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(os.path.join(self.certs, name + ".pem"), os.path.join(self.certs, name + ".key"))
        if only:
            version = {"1.0": ssl.TLSVersion.TLSv1, "1.1": ssl.TLSVersion.TLSv1_1}[only]
            ctx.set_ciphers("DEFAULT:@SECLEVEL=0")
            ctx.minimum_version = ctx.maximum_version = version
        self.inbio, self.outbio = ssl.MemoryBIO(), ssl.MemoryBIO()
        obj = ctx.wrap_bio(self.inbio, self.outbio, server_side=True)
        self.split = split
        if split:
            self.conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        # What the client sent before belongs to the handshake too.
        self.inbio.write(self.pending)
        self.pending = b""
        while True:
            try:
                obj.do_handshake()
                self._flush_tls()
                self.tls = obj
                return True
            except ssl.SSLWantReadError:
                self._flush_tls()
                raw = self._raw_recv()
                if not raw:
                    return False
                self.inbio.write(raw)
            except (ssl.SSLError, OSError):
                try:
                    self._flush_tls()  # the alert
                except OSError:
                    pass
                return False

    def note(self, text):
        self.transcript.write(text + "\n")
        self.transcript.flush()

    def _fill(self):
        if self.tls:
            data = self._tls_recv()
        else:
            data = self._raw_recv()
        if not data:
            if self.pending:
                self.note(escape(self.pending) + "<partial>")
                self.pending = b""
            self.note("<eof>")
            self.eof = True
        self.pending += data

    def read_line(self):
        while not self.eof and b"\r\n" not in self.pending:
            self._fill()
        if b"\r\n" not in self.pending:
            return None
        line, _, self.pending = self.pending.partition(b"\r\n")
        self.note(escape(line))
        return line

    def read_to_eof(self):
        while not self.eof:
            if b"\r\n" in self.pending:
                self.read_line()
            else:
                self._fill()
        while b"\r\n" in self.pending:
            self.read_line()

    def send(self, data):
        if self.tls:
            try:
                self.tls.write(data)
            except (ssl.SSLError, OSError):
                return
            self._flush_tls()
            return
        try:
            self.conn.sendall(data)
        except OSError:
            pass  # the client went away; the transcript shows it

    def bytewise(self, data):
        self.conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        for i in range(len(data)):
            self.send(data[i:i + 1])
            time.sleep(0.005)  # let each byte arrive as its own reception

    def play(self, steps):
        for word, arg in steps:
            if word == "send":
                self.send(unescape(arg) + b"\r\n")
            elif word == "raw":
                self.send(unescape(arg))
            elif word == "bytewise":
                self.bytewise(unescape(arg) + b"\r\n")
            elif word == "expect":
                self.read_line()
            elif word in ("expect-close", "hold"):
                self.read_to_eof()
            elif word == "pause":
                time.sleep(int(arg) / 1000.0)
            elif word == "swallow":
                while self._raw_recv():
                    pass
                self.note("<eof>")
            elif word == "tls":
                parts = arg.split()
                split = int(parts[2]) if len(parts) == 3 and parts[1] == "split" else 0
                if not self.start_tls(parts[0], split):
                    self.note("<tls-failed>")
                    break
            elif word == "tls-refused":
                parts = arg.split()
                self.start_tls(parts[0], only=parts[2] if len(parts) == 3 and parts[1] == "only" else None)
                if self.tls:
                    self.read_to_eof()
                else:
                    while self._raw_recv():
                        pass
                    self.note("<eof>")
            elif word == "close-notify":
                try:
                    self.tls.unwrap()
                except (ssl.SSLError, OSError):
                    pass
                self._flush_tls()
            elif word == "close":
                break
            elif word == "reset":
                self.conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER,
                                     b"\1\0\0\0\0\0\0\0")
                break


def main():
    args = sys.argv[1:]
    limit = 30.0
    if "--limit" in args:
        i = args.index("--limit")
        limit = float(args[i + 1])
        del args[i:i + 2]
    certs = None
    if "--certs" in args:
        i = args.index("--certs")
        certs = args[i + 1]
        del args[i:i + 2]
    if len(args) != 2:
        raise SystemExit(__doc__)
    steps = parse(args[0])

    def give_up(*_):
        os._exit(2)

    signal.signal(signal.SIGALRM, give_up)
    signal.setitimer(signal.ITIMER_REAL, limit)
    signal.signal(signal.SIGTERM, give_up)

    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    print("PORT %d" % listener.getsockname()[1], flush=True)
    with open(args[1], "w", encoding="ascii") as transcript:
        conn, _ = listener.accept()
        listener.close()
        Session(conn, transcript, certs).play(steps)
        conn.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
