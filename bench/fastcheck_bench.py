#!/usr/bin/env python3
"""The measurements of bench/fastcheck.sh (run inside its Wine session).

    fastcheck_bench.py --bench EXE --cli EXE --emulator WINE_RUN --work DIR --out FILE [--quick] [--cpu-only]

--cpu-only: only the processor time of 10,000 with nothing new (for trying
out a change; the report then has that row alone).
"""

import os
import re
import socket
import subprocess
import sys
import threading
import time

from benchlib import TIMING, arguments, first_line, here, measured, med, report
import dovecot  # noqa: E402  (found through benchlib)

BENCH = re.compile(rb"ok: 1 check-ms: ([0-9.]+) cpu-ms: ([0-9.]+) wine-cpu-ms: (-?[0-9.]+) display-cpu-ms: (-?[0-9.]+) "
                   rb"idle-cpu-ms: (-?[0-9.]+) fill-cpu-ms: ([0-9.]+) listing-cpu-ms: (-?[0-9.]+) "
                   rb"messages: (\d+) new: (\d+)")


def password_env(st):
    return dict(os.environ, VESTREL_PASSWORD=st["password"])


def run_cli(opts, st, port=None):
    cmd = [opts["emulator"], opts["cli"], "check", "--fast", "--timing", "--host", "127.0.0.1",
           "--port", str(port or st["port"]), "--user", st["user"]]
    r = subprocess.run(cmd, env=password_env(st), stdin=subprocess.DEVNULL, capture_output=True, timeout=600)
    m = TIMING.search(r.stderr)
    if r.returncode != 0 or not m:
        raise SystemExit("vestrel-cli check --fast: exit %d: %r" % (r.returncode, r.stderr[-400:]))
    return float(m.group(1)), r.stdout.count(b"\n")


def run_bench(opts, st, n, *args, port=None):
    cmd = [opts["emulator"], opts["bench"], "--host", "127.0.0.1", "--port", str(port or st["port"]),
           "--user", st["user"]] + list(args)
    r = subprocess.run(cmd, env=password_env(st), stdin=subprocess.DEVNULL, capture_output=True, timeout=900)
    m = BENCH.search(r.stdout)
    if r.returncode != 0 or not m or int(m.group(8)) != n:
        raise SystemExit("bench_fastcheck %s: exit %d: %r %r" % (args, r.returncode, r.stdout[-300:], r.stderr[-300:]))
    return dict(ms=float(m.group(1)), cpu=float(m.group(2)), wine=float(m.group(3)), display=float(m.group(4)),
                idle=float(m.group(5)), fill=float(m.group(6)), listing=float(m.group(7)), new=int(m.group(9)))


def run_peer(script, st, port=None):
    r = subprocess.run([sys.executable, os.path.join(here, script), "127.0.0.1", str(port or st["port"]), st["user"]],
                       env=password_env(st), capture_output=True, text=True, check=True, timeout=600)
    ms, count = re.search(r"session-ms: ([0-9.]+) messages: (\d+)", r.stdout).groups()
    return float(ms), int(count)


def session_pids():
    """The processes of this session's Wine prefix, found by their
    environment, in two lists: Wine's own (its server and the prefix's
    Windows processes: services, devices, desktop, the session's keep-alive)
    and the session's X server. Everything else that inherited the prefix
    (this script's shell) is no part of the check's cost."""
    prefix = os.environ.get("WINEPREFIX", "").encode()
    wine, display = [], []
    for pid in os.listdir("/proc"):
        if not pid.isdigit() or int(pid) == os.getpid():
            continue
        try:
            with open("/proc/%s/environ" % pid, "rb") as f:
                if not prefix or b"WINEPREFIX=" + prefix not in f.read().split(b"\0"):
                    continue
            exe = os.path.basename(os.readlink("/proc/%s/exe" % pid))
        except OSError:
            continue
        if exe.startswith("wine"):
            wine.append(pid)
        elif exe == "Xvfb":
            display.append(pid)
    return wine, display


class DelayProxy:
    """A proxy on loopback that holds every chunk of either direction back for
    delay seconds before passing it on: a round trip of twice that."""

    def __init__(self, target_port, delay):
        self.target, self.delay = target_port, delay
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(8)
        self.port = self.listener.getsockname()[1]
        self.done = threading.Event()
        self.threads, self.socks = [], []
        self._start(self._accept)

    def _start(self, fn, *args):
        t = threading.Thread(target=fn, args=args, daemon=True)
        t.start()
        self.threads.append(t)

    def _accept(self):
        self.listener.settimeout(0.2)
        while not self.done.is_set():
            try:
                client = self.listener.accept()[0]
            except OSError:
                continue
            server = socket.create_connection(("127.0.0.1", self.target))
            for s in (client, server):
                s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            self.socks += [client, server]
            self._start(self._pump, client, server)
            self._start(self._pump, server, client)

    def _pump(self, src, dst):
        import queue
        q = queue.Queue()

        def later():
            while True:
                due, data = q.get()
                if data is None:
                    return
                wait = due - time.monotonic()
                if wait > 0:
                    time.sleep(wait)
                try:
                    dst.sendall(data)
                except OSError:
                    return

        sender = threading.Thread(target=later, daemon=True)
        sender.start()
        while True:
            try:
                data = src.recv(1 << 16)
            except OSError:
                data = b""
            if not data:
                q.put((0, None))
                sender.join()
                try:
                    dst.shutdown(socket.SHUT_WR)
                except OSError:
                    pass
                return
            q.put((time.monotonic() + self.delay, data))

    def stop(self):
        self.done.set()
        self.listener.close()
        for s in self.socks:
            try:
                s.close()
            except OSError:
                pass


def main():
    cpu_only = "--cpu-only" in sys.argv
    opts, quick = arguments([a for a in sys.argv[1:] if a != "--cpu-only"])
    work = opts["work"]
    rows, verdicts = [], []
    print("starting Dovecot (1,000 and 10,000 generated messages)...", flush=True)
    fixtures = {n: dovecot.start(os.path.join(work, "dovecot-%d" % n), messages=n)
                for n in ((10000,) if cpu_only else (1000, 10000))}

    # All new, on loopback: four clients alternating, after one warm-up each.
    for n in () if cpu_only else (1000, 10000):
        st = fixtures[n]
        runs = (3 if quick else 7) if n == 1000 else (2 if quick else 5)
        run_cli(opts, st)
        run_bench(opts, st, n)
        run_peer("poplib_check.py", st)
        run_peer("pipelined_check.py", st)
        cli, form, pop, pipe = [], [], [], []
        for _ in range(runs):
            ms, lines = run_cli(opts, st)
            if lines != n:
                raise SystemExit("check --fast of %d listed %d" % (n, lines))
            cli.append(ms)
            form.append(run_bench(opts, st, n)["ms"])
            pop.append(run_peer("poplib_check.py", st)[0])
            pipe.append(run_peer("pipelined_check.py", st)[0])
        for what, values in (("vestrel-cli check --fast, session", cli), ("main window, first check", form)):
            to_pop, to_pipe = med(values) / med(pop), med(values) / med(pipe)
            rows.append(("%s, %s messages all new" % (what, f"{n:,}"), "%.1f ms" % med(values),
                         "poplib one at a time %.1f ms; pipelined peer %.1f ms" % (med(pop), med(pipe)),
                         "%.2f; %.2f" % (to_pop, to_pipe), "≤ 0.5; ≤ 1.5"))
            verdicts.append(("%s %d vs poplib" % (what, n), to_pop <= 0.5))
            verdicts.append(("%s %d vs pipelined" % (what, n), to_pipe <= 1.5))
            print("%s %d: %.1f ms, poplib %.1f ms (%.2f), pipelined %.1f ms (%.2f)"
                  % (what, n, med(values), med(pop), to_pop, med(pipe), to_pipe), flush=True)

    # 1,000 with 10 new at 20 ms round trip.
    if not cpu_only:
        st = fixtures[1000]
        proxy = DelayProxy(st["port"], 0.010)
        try:
            runs = 2 if quick else 5
            run_bench(opts, st, 1000, "--forget", "10", port=proxy.port)
            delayed = [run_bench(opts, st, 1000, "--forget", "10", port=proxy.port) for _ in range(runs)]
            peer = [run_peer("pipelined_check.py", st, port=proxy.port)[0] for _ in range(runs)]
        finally:
            proxy.stop()
        ms = med([d["ms"] for d in delayed])
        rows.append(("main window, 1,000 messages of which 10 new, 20 ms round trip", "%.1f ms" % ms,
                     "pipelined peer, all 1,000 new: %.1f ms" % med(peer), "", "< 500 ms"))
        verdicts.append(("20 ms round trip", ms < 500))
        print("1,000 with 10 new at 20 ms: %.1f ms (pipelined peer, all new: %.1f ms)" % (ms, med(peer)), flush=True)

    # 10,000 with nothing new: processor time, Wine's processes included.
    st = fixtures[10000]
    wine, display = session_pids()
    runs = 3 if quick else 7
    quiet = [run_bench(opts, st, 10000, "--forget", "0", "--wine-pids", ",".join(wine),
                       "--display-pids", ",".join(display)) for _ in range(runs)]
    cpu = med([q["cpu"] for q in quiet])
    wine_cpu = med([q["wine"] for q in quiet]) if wine else float("nan")
    display_cpu = med([q["display"] for q in quiet]) if display else float("nan")
    idle = med([q["idle"] for q in quiet])
    fill = med([q["fill"] for q in quiet])
    listing = med([q["listing"] for q in quiet])
    total = med([q["cpu"] + q["wine"] for q in quiet])
    rows.append(("main window, 10,000 messages with nothing new, processor time",
                 "%.0f ms (the process %.0f ms, of which from the listing to the list %.0f ms; Wine's %d "
                 "processes %.0f ms); check %.0f ms; besides: the X server %.0f ms; the session idle as long %.0f ms; "
                 "a full refill of the list, which the fast check leaves out when nothing changed, %.0f ms"
                 % (total, cpu, listing, len(wine), wine_cpu, med([q["ms"] for q in quiet]), display_cpu, idle, fill),
                 "", "", "≤ 200 ms"))
    verdicts.append(("nothing new, CPU", bool(wine) and total <= 200))
    print("10,000 nothing new: %.0f ms: cpu %.0f ms (listing %.0f; a full refill %.0f) + wine %.0f ms over %d processes; "
          "X server %.0f ms; idle %.0f ms; each run %s"
          % (total, cpu, listing, fill, wine_cpu, len(wine), display_cpu, idle,
             ["%.0f+%.0f" % (q["cpu"], q["wine"]) for q in quiet]), flush=True)

    lines = ["# Fast check benchmark", "",
             "Measured %s; %s; Dovecot %s; Python %s. Medians; peers in the same run, alternating."
             % (measured(), first_line(["wine", "--version"]), first_line(["dovecot", "--version"]),
                sys.version.split()[0]), "",
             "| what | Vestrel | peers | ratio | target |", "|---|---|---|---|---|"]
    lines += ["| %s |" % " | ".join(r) for r in rows]
    lines += ["", "Verdicts: " + ", ".join("%s %s" % (w, "met" if ok else "MISSED") for w, ok in verdicts)]
    lines += ["", "Nothing new, processor time: the benchmark's process (GetProcessTimes) and Wine's own processes of "
              "the session (its server and the prefix's Windows processes; each thread's schedstat), from the "
              "check's start until the window has handled its messages for 0.3 s more (the repaints the check "
              "causes), in a session settled for 0.6 s after the first check. The X server and an idle span as "
              "long are reported beside it, not counted; the shell, which inherits the prefix too, "
              "is left out. Until 2026-12-26 06:00 the figure counted the X server and the shell with Wine's "
              "processes, in 10 ms ticks, and ended when CheckMail returned: see fastcheck-profile.md."]
    report(opts["out"], lines)


if __name__ == "__main__":
    main()
