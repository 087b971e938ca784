#!/usr/bin/env python3
"""The measurements of bench/flood.sh (run inside its Wine session).

    flood_bench.py --cli EXE --trust TRUSTROOT_EXE --emulator WINE_RUN --work DIR --out FILE [--quick]

A server that floods: it answers the login, then answers RETR 1 (vestrel-cli
retr 1) or TOP 1 0 (vestrel-cli check) with "+OK" and streams lines as fast
as loopback carries them, until the client goes away; in the clear and over
TLS (--security 3). Two floods: empty lines (CR LF, the costliest for the
client per byte) and lines of 1,000 bytes. Measured for each: the time from
the request's arrival at the server to the client dropping the connection
(the time to give up), against the client's --timeout; and the growth of the
client's private memory over its value when the request arrived, against
twice the reply's limit (RETR without a listed size: the build's
MessageLimit; TOP n 0: the header bound). Private memory: RssAnon of the
Wine process in /proc (Wine answers 0 for PrivateUsage), sampled every 2 ms.
"""

import os
import re
import socket
import ssl
import subprocess
import sys
import threading
import time
import uuid

from benchlib import arguments, first_line, measured, med, report
import tlsca  # noqa: E402  (found through benchlib)

TIMEOUT = 2  # vestrel-cli --timeout, seconds
MB = 1 << 20
HEADER_LIMIT = 16 * MB
FLOODS = {"empty lines": b"\r\n" * 32768, "1,000-byte lines": (b"x" * 998 + b"\r\n") * 64}


def message_limit(build):
    """The build's VESTREL_MAX_MESSAGE_MB, from its CMake cache."""
    with open(os.path.join(build, "CMakeCache.txt")) as f:
        m = re.search(r"^VESTREL_MAX_MESSAGE_MB:STRING=(\d+)$", f.read(), re.M)
    return int(m.group(1)) * MB


def rss_anon(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("RssAnon:"):
                    return int(line.split()[1]) * 1024
    except OSError:
        pass
    return None


def find_client(tag):
    """The Wine process of vestrel-cli.exe started with tag in its environment."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/environ" % entry, "rb") as f:
                if ("VESTREL_FLOOD_TAG=" + tag).encode() not in f.read().split(b"\0"):
                    continue
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                first = f.read().split(b"\0")[0]
        except OSError:
            continue
        if b"vestrel-cli" in first.lower():
            return int(entry)
    return None


class Flood:
    """One connection of a flooding server on its own thread."""

    def __init__(self, request, chunk, certs, tag):
        self.request, self.chunk, self.certs, self.tag = request, chunk, certs, tag
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.port = self.listener.getsockname()[1]
        self.asked = self.dropped = None  # perf_counter times
        self.pid = self.before = None
        self.peak = 0
        self.sent = 0
        self.done = threading.Event()
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()
        self.sampler = threading.Thread(target=self.sample, daemon=True)
        self.sampler.start()

    def sample(self):
        while not self.done.is_set():
            if self.pid is None:
                self.pid = find_client(self.tag)
            elif self.asked is not None:
                value = rss_anon(self.pid)
                if value is not None:
                    self.peak = max(self.peak, value)
            time.sleep(0.002)

    def serve(self):
        conn, _ = self.listener.accept()
        self.listener.close()
        if self.certs:
            ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            ctx.load_cert_chain(os.path.join(self.certs, "localhost.pem"), os.path.join(self.certs, "localhost.key"))
            try:
                conn = ctx.wrap_socket(conn, server_side=True)
            except (ssl.SSLError, OSError):
                self.done.set()
                return
        f = conn.makefile("rb")
        try:
            conn.sendall(b"+OK flood\r\n")
            for line in f:
                word = line.split(b" ")[0].strip().upper()
                if word in (b"USER", b"PASS"):
                    conn.sendall(b"+OK\r\n")
                elif word == b"STAT":
                    conn.sendall(b"+OK 1 1000\r\n")
                elif word == self.request:
                    # The client's private memory as the request arrives.
                    if self.pid is None:
                        self.pid = find_client(self.tag)
                    self.before = rss_anon(self.pid) if self.pid else None
                    self.peak = self.before or 0
                    self.asked = time.perf_counter()
                    conn.sendall(b"+OK\r\n")
                    while True:
                        conn.sendall(self.chunk)
                        self.sent += len(self.chunk)
                else:
                    conn.sendall(b"-ERR no\r\n")
        except (OSError, ssl.SSLError, ValueError):
            pass
        finally:
            self.dropped = time.perf_counter()
            try:
                conn.close()
            except OSError:
                pass
            time.sleep(0.05)  # a last sample or two after the drop
            self.done.set()


def run_once(opts, request, chunk, certs):
    tag = uuid.uuid4().hex
    server = Flood(request, chunk, certs, tag)
    args = ["retr", "1"] if request == b"RETR" else ["check"]
    cmd = [opts["emulator"], opts["cli"]] + args + [
        "--host", "127.0.0.1", "--port", str(server.port), "--user", "flood", "--timeout", str(TIMEOUT),
        "--security", "3" if certs else "0"]
    env = dict(os.environ, VESTREL_PASSWORD="pw", VESTREL_FLOOD_TAG=tag)
    start = time.perf_counter()
    r = subprocess.run(cmd, env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
    wall = time.perf_counter() - start
    server.done.wait(10)
    if server.asked is None or server.before is None:
        raise SystemExit("%s flood: the request never came or the client was not found: exit %d, %r"
                         % (request.decode(), r.returncode, r.stderr[-300:]))
    why = r.stderr.decode("latin-1").strip().splitlines()
    why = next((line for line in why if " failed: " in line), "(no failure line)")
    return {"give_up": server.dropped - server.asked, "growth": server.peak - server.before,
            "sent": server.sent, "exit": r.returncode, "why": why.split(" failed: ", 1)[1], "wall": wall}


def main():
    opts, quick = arguments(sys.argv[1:])
    work = opts["work"]
    retr_limit = message_limit(os.path.dirname(os.path.dirname(opts["cli"])))
    ca = tlsca.make(os.path.join(work, "ca"))
    der = "Z:" + os.path.join(ca, "ca.der").replace("/", "\\")
    subprocess.run([opts["emulator"], opts["trust"], "add", der], check=True, capture_output=True)
    runs = 1 if quick else 3
    rows = []
    problems = []
    for transport, certs in (("plain", None), ("TLS", ca)):
        for request, limit in ((b"RETR", retr_limit), (b"TOP", HEADER_LIMIT)):
            for flood, chunk in FLOODS.items():
                results = [run_once(opts, request, chunk, certs) for _ in range(runs)]
                give_up = med([x["give_up"] for x in results])
                growth = med([x["growth"] for x in results])
                sent = med([x["sent"] for x in results])
                whys = sorted(set(x["why"] for x in results))
                codes = sorted(set(x["exit"] for x in results))
                time_ratio = give_up / TIMEOUT
                mem_ratio = growth / (2 * limit)
                # The drop takes a moment to reach the server.
                ok_time = max(x["give_up"] for x in results) <= TIMEOUT + 0.25
                ok_mem = max(x["growth"] for x in results) < 2 * limit
                if not (ok_time and ok_mem and codes == [5]):
                    problems.append("%s %s, %s" % (transport, request.decode(), flood))
                rows.append("| %s | %s | %s | %.2f s | %.2f | %.1f MB | %.1f MB | %.3f | %.0f MB | %s | %s |"
                            % (transport, request.decode(), flood, give_up, time_ratio, growth / MB, 2 * limit / MB,
                               mem_ratio, sent / MB, "; ".join(whys), ", ".join(map(str, codes))))
                print(rows[-1], flush=True)
    subprocess.run([opts["emulator"], opts["trust"], "remove", der], capture_output=True)

    lines = [
        "# Flooding server benchmark (bench/flood.sh)",
        "",
        "Measured %s; %s, Python %s's server on loopback." % (measured(), first_line(["wine", "--version"]),
                                                              sys.version.split()[0]),
        "A server that answers the login, then answers RETR 1 (`vestrel-cli retr 1`) or TOP 1 0 (`vestrel-cli "
        "check`) with \"+OK\" and streams lines as fast as loopback carries them until the client drops the "
        "connection; `--timeout %d`. Medians of %d runs each." % (TIMEOUT, runs),
        "Time to give up: from the request's arrival at the server to the client dropping the connection; the "
        "peer is the time-out (target: at most the time-out, give or take the 0.25 s the drop may take to reach "
        "the server). Growth: the client's private memory (RssAnon of "
        "the Wine process; Wine answers 0 for PrivateUsage) at its peak over its value when the request arrived; "
        "the peer is twice the reply's limit (RETR without a listed size: the build's %d MB; TOP n 0: 16 MB; "
        "target below 1)." % (retr_limit // MB),
        "",
        "| transport | request | flood | time to give up | ÷ time-out | private growth | 2 × limit | ratio "
        "| sent by the server | the client's failure line | exit |",
        "|---|---|---|---|---|---|---|---|---|---|---|",
    ] + rows + [
        "",
        "Result: %s" % ("met" if not problems else "MISSED (%s)" % "; ".join(problems)),
    ]
    report(opts["out"], lines)
    return 0 if not problems else 1


if __name__ == "__main__":
    sys.exit(main())
