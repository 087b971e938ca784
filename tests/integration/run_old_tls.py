#!/usr/bin/env python3
"""vestrel-cli.exe refuses a server that speaks only TLS 1.0 or TLS 1.1
(deprecated, RFC 8996), before the login:

    run_old_tls.py --cli EXE --emulator WINE_RUN --certs DIR

For each of TLS 1.0 and TLS 1.1, OpenSSL's own server (openssl s_server)
is started with only that version and the ciphers of security level 0
(Debian's OpenSSL refuses every TLS 1.0 handshake at its default level),
with the test authority's certificate for 127.0.0.1 (tlsca.py, trusted in
the prefix):

- first openssl s_client with the same options completes a handshake with
  it and verifies the certificate, so the server does speak that version;
- then vestrel-cli.exe check over TLS (Security 3) against a second such
  server fails to connect: exit 3, the reason "connection", the handshake
  failure in the error text, and neither the client's trace nor the server
  saw a USER (the server would greet the client once a handshake
  completed, and the client would then send USER).

TLS 1.2 servers are the other TLS tests (run_openssl_tls.py, the fake
server's TLS dialogues, Dovecot). Exit 0 when both versions were refused,
77 when this OpenSSL cannot speak them even at security level 0.
"""

import os
import socket
import subprocess
import sys
import threading
import time

PASSWORD = "pw-S3cret"
LEVEL0 = "DEFAULT:@SECLEVEL=0"


class Server:
    """openssl s_server for one connection with only VERSION."""

    def __init__(self, certs, version):
        s = socket.socket()
        s.bind(("127.0.0.1", 0))
        self.port = s.getsockname()[1]
        s.close()
        self.proc = subprocess.Popen(
            ["openssl", "s_server", "-accept", "127.0.0.1:%d" % self.port, "-cert",
             os.path.join(certs, "localhost.pem"), "-key", os.path.join(certs, "localhost.key"),
             version, "-cipher", LEVEL0, "-crlf", "-naccept", "1"],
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

    def wait(self, text, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if self.seen(text):
                return True
            if self.proc.poll() is not None:
                time.sleep(0.1)
                return self.seen(text)
            time.sleep(0.01)
        return False

    def write(self, data):
        try:
            self.proc.stdin.write(data)
            self.proc.stdin.flush()
        except (BrokenPipeError, ValueError):
            pass

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()


def openssl_handshake(opts, version, shown):
    """None when s_client completed a verified handshake of SHOWN ("TLSv1",
    "TLSv1.1"), "SKIPPED: ..." when this OpenSSL completed none, else what
    went wrong."""
    server = Server(opts["certs"], version)
    try:
        if not server.wait(b"ACCEPT", 10):
            return "the server did not start: %r" % server.out[-300:]
        r = subprocess.run(["openssl", "s_client", "-connect", "127.0.0.1:%d" % server.port, version, "-cipher",
                            LEVEL0, "-CAfile", os.path.join(opts["certs"], "ca.pem"), "-verify_return_error",
                            "-verify_ip", "127.0.0.1"],
                           stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
        out = r.stdout.decode("latin-1")
        lines = [line.strip() for line in out.splitlines()]
        if "Protocol  : %s" % shown not in lines and "Protocol : %s" % shown not in lines:
            return "SKIPPED: s_client did not complete a %s handshake (exit %d): %r" % (
                shown, r.returncode, (out + r.stderr.decode("latin-1"))[-600:])
        if "Verify return code: 0 (ok)" not in lines:
            return "s_client did not verify the certificate: %r" % out[-600:]
        print("openssl s_client %s %s: handshake completed, %s, certificate verified" % (version, LEVEL0, shown))
        return None
    finally:
        server.stop()


def vestrel_refuses(opts, version):
    """None when vestrel-cli was refused before USER, else what went wrong."""
    server = Server(opts["certs"], version)
    try:
        if not server.wait(b"ACCEPT", 10):
            return "the server did not start: %r" % server.out[-300:]
        env = dict(os.environ, VESTREL_PASSWORD=PASSWORD)
        cli = subprocess.Popen([opts["emulator"], opts["cli"], "check", "--host", "127.0.0.1", "--port",
                                str(server.port), "--user", "alice", "--security", "3", "--timeout", "10",
                                "--trace"], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE)
        result = {}
        reader = threading.Thread(target=lambda: result.update(zip(("out", "err"), cli.communicate())),
                                  daemon=True)
        reader.start()
        # Should a handshake complete, the server greets and takes the
        # login, so that a client that goes on shows its USER here.
        deadline = time.monotonic() + 40
        greeted = False
        while cli.poll() is None and time.monotonic() < deadline:
            if not greeted and server.seen(b"CIPHER is"):
                server.write(b"+OK ready\n")
                greeted = True
            if server.seen(b"USER alice") and not server.seen(b"PASS"):
                server.write(b"+OK\n")
            time.sleep(0.02)
        if cli.poll() is None:
            cli.kill()
            cli.wait()
            return "the client did not end (server said: %r)" % server.out[-400:]
        reader.join(10)
        out, err = result.get("out", b""), result.get("err", b"")
        text = err.decode("latin-1")
        if PASSWORD.encode() in out + err or PASSWORD.encode() in server.out:
            return "the password was sent or printed"
        if b"USER" in server.out or "> USER" in text:
            return "USER was sent over %s: %r" % (version, text[-600:])
        if cli.returncode != 3 or "vestrel-cli: reason: connection" not in text:
            return "exit %d, not a failed connection: %r" % (cli.returncode, text[-600:])
        if "TLS handshake failed" not in text:
            return "the failure is not the handshake's: %r" % text[-600:]
        form = [line for line in text.splitlines() if line.startswith("vestrel-cli: tls credentials:")]
        print("vestrel-cli against %s: refused before USER (exit 3, reason connection); %s" % (
            version, form[0][len("vestrel-cli: "):] if form else "no credentials line"))
        return None
    finally:
        server.stop()


def main():
    args = sys.argv[1:]
    opts = dict(zip((a[2:] for a in args[::2]), args[1::2]))
    failed = ran = 0
    for version, shown in (("-tls1", "TLSv1"), ("-tls1_1", "TLSv1.1")):
        verdict = openssl_handshake(opts, version, shown)
        if verdict is not None and verdict.startswith("SKIPPED"):
            print("%s: %s" % (version, verdict))
            continue
        ran += 1
        if verdict is None:
            verdict = vestrel_refuses(opts, version)
        if verdict is None:
            print("ok %s refused" % version)
        else:
            failed += 1
            print("FAILED %s: %s" % (version, verdict))
    sys.stdout.flush()
    if failed:
        return 1
    return 0 if ran else 77


if __name__ == "__main__":
    sys.exit(main())
