#!/usr/bin/env python3
"""vestrel-cli.exe against OpenSSL's own server (openssl s_server) on
loopback, for what the TLS layer must handle inside a session:

    run_openssl_tls.py --cli EXE --emulator WINE_RUN --certs DIR

The test authority's folder (tlsca.py, trusted in the prefix) gives the
server its certificate for 127.0.0.1. A small script speaks POP3 through the
server's standard input: each line written there goes to the client, and the
server's own commands, a line of one letter, act on the session ("r" and "R"
ask for a new handshake in TLS 1.2, "k" and "K" update the keys in TLS 1.3,
"q" ends TLS with a close notify). Cases, each in the middle of a RETR of
about 2 MB, with data right after the command as well as later:

- TLS 1.2, the server asks for a renegotiation (r, then R): the RETR and the
  QUIT after it complete, the message byte for byte;
- TLS 1.3, the server updates its keys (k, then K, which asks ours to be
  updated too) after its session tickets: the same; a client whose system
  does not offer TLS 1.3 fails to connect, and the case says so (SKIPPED
  with the server's reason) instead of passing;
- the server's close notify in the middle of the body: the RETR fails, no
  half message is printed.
Exit 0 when every case that ran passed (77 when none could run).
"""

import os
import socket
import subprocess
import sys
import threading
import time

PASSWORD = "pw-S3cret"
# The server takes a read of its standard input that starts with one of its
# command letters as the command, and its reads split lines anywhere: the
# body holds none of those letters.
LINE = "x" + "0123456789 " * 6
HALF = 14000  # lines before and after the command (about 1 MB each)


class Server:
    def __init__(self, certs, version):
        s = socket.socket()
        s.bind(("127.0.0.1", 0))
        self.port = s.getsockname()[1]
        s.close()
        self.proc = subprocess.Popen(
            ["openssl", "s_server", "-accept", "127.0.0.1:%d" % self.port, "-cert",
             os.path.join(certs, "localhost.pem"), "-key", os.path.join(certs, "localhost.key"),
             version, "-crlf", "-naccept", "1"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.out = b""
        self.lock = threading.Lock()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        while True:
            data = self.proc.stdout.read1(65536)
            if not data:
                return
            with self.lock:
                self.out += data

    def seen(self, text):
        with self.lock:
            return text in self.out

    def wait(self, text, seconds=20):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if self.seen(text):
                return True
            if self.proc.poll() is not None and not self.seen(text):
                time.sleep(0.1)
                return self.seen(text)
            time.sleep(0.01)
        return False

    def write(self, data, pause=0.0):
        try:
            self.proc.stdin.write(data)
            self.proc.stdin.flush()
        except (BrokenPipeError, ValueError):
            return False
        if pause:
            time.sleep(pause)
        return True

    def command(self, letter):
        # Alone in its read of the server's input: a pause on either side.
        time.sleep(0.3)
        self.write(letter.encode() + b"\n", 0.02)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()


def run_case(opts, name, version, letter, gap):
    """Returns None when passed, "SKIPPED: ..." or a failure text."""
    server = Server(opts["certs"], version)
    try:
        if not server.wait(b"ACCEPT", 10):
            return "the server did not start: %r" % server.out[-300:]
        env = dict(os.environ, VESTREL_PASSWORD=PASSWORD)
        cli = subprocess.Popen([opts["emulator"], opts["cli"], "retr", "1", "--host", "127.0.0.1", "--port",
                                str(server.port), "--user", "alice", "--security", "3", "--timeout", "10",
                                "--trace"], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE)
        result = {}
        threading.Thread(target=lambda: result.update(zip(("out", "err"), cli.communicate())),
                         daemon=True).start()
        body = "".join("%s %d\n" % (LINE, i) for i in range(HALF)).encode()
        rest = "".join("%s %d\n" % (LINE, HALF + i) for i in range(HALF)).encode()
        # The server says nothing until the handshake is done (its output
        # then shows the cipher).
        if server.wait(b"CIPHER is", 20):
            server.write(b"+OK ready\n")
            if server.wait(b"USER alice"):
                server.write(b"+OK\n")
            if server.wait(b"PASS " + PASSWORD.encode()):
                server.write(b"+OK\n")
            if server.wait(b"RETR 1"):
                server.write(b"+OK\nSubject: keys\n\n" + body)
                server.command(letter)
                server.write(rest[:len(LINE) + 8], gap)  # data right after the command
                server.write(rest[len(LINE) + 8:] + b".\n")
            if letter != "q" and server.wait(b"QUIT"):
                server.write(b"+OK bye\n")
        deadline = time.monotonic() + 40
        while cli.poll() is None and time.monotonic() < deadline:
            time.sleep(0.05)
        if cli.poll() is None:
            cli.kill()
            cli.wait()
            return "the client did not end (server said: %r)" % server.out[-400:]
        time.sleep(0.2)
        out, err = result.get("out", b""), result.get("err", b"")
        if PASSWORD.encode() in err or PASSWORD.encode() in out:
            return "the password appears in the client's output"
        if cli.returncode == 3 and b"unsupported protocol" in server.out:
            return "SKIPPED: the client's system does not offer %s (the server: unsupported protocol)" % version
        if letter == "q":
            if cli.returncode != 5 or out:
                return "after the close notify: exit %d, %d bytes printed" % (cli.returncode, len(out))
            return None
        want = b"Subject: keys\r\n\r\n" + (body + rest).replace(b"\n", b"\r\n")
        if cli.returncode != 0:
            return "exit %d: %r" % (cli.returncode, err[-600:])
        if out != want:
            return "the message differs: %d bytes, %d expected" % (len(out), len(want))
        if b"> QUIT" not in err:
            return "no QUIT after the RETR"
        return None
    finally:
        server.stop()


def main():
    args = sys.argv[1:]
    opts = dict(zip((a[2:] for a in args[::2]), args[1::2]))
    cases = [
        ("TLS 1.2 renegotiation request", "-tls1_2", "r", 0.0),
        ("TLS 1.2 renegotiation request, certificate asked", "-tls1_2", "R", 0.3),
        ("TLS 1.3 key update", "-tls1_3", "k", 0.0),
        ("TLS 1.3 key update, ours asked for", "-tls1_3", "K", 0.3),
        ("close notify in the middle of the body", "-tls1_2", "q", 0.0),
    ]
    failed = ran = 0
    for name, version, letter, gap in cases:
        verdict = run_case(opts, name, version, letter, gap)
        if verdict is None:
            ran += 1
            print("ok %s" % name)
        elif verdict.startswith("SKIPPED"):
            print("%s: %s" % (name, verdict))
        else:
            ran += 1
            failed += 1
            print("FAILED %s: %s" % (name, verdict))
    sys.stdout.flush()
    if failed:
        return 1
    return 0 if ran else 77


if __name__ == "__main__":
    sys.exit(main())
