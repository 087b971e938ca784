#!/usr/bin/env python3
"""The measurements of bench/pop3.sh (run inside its Wine session).

    pop3_bench.py --cli EXE --emulator WINE_RUN --work DIR --out FILE [--quick]
"""

import os
import platform
import re
import resource
import socket
import subprocess
import sys
import threading
import time

from benchlib import TIMING, arguments, first_line, here, measured, med, netrc, report
import dovecot  # noqa: E402  (found through benchlib)


def run_cli(opts, st, *args):
    """Runs vestrel-cli; returns (stdout, session ms, cpu ms, process s, process cpu s)."""
    env = dict(os.environ, VESTREL_PASSWORD=st["password"])
    cmd = [opts["emulator"], opts["cli"]] + list(args) + [
        "--host", "127.0.0.1", "--port", str(st["port"]), "--user", st["user"], "--timing"]
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    r = subprocess.run(cmd, env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=600)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    m = TIMING.search(r.stderr)
    if not m:
        raise SystemExit("vestrel-cli %s: exit %d, no timing: %r" % (args, r.returncode, r.stderr[-400:]))
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return r.returncode, r.stdout, float(m.group(1)), float(m.group(2)), wall, cpu


def run_poplib(st):
    env = dict(os.environ, VESTREL_PASSWORD=st["password"])
    start = time.perf_counter()
    r = subprocess.run([sys.executable, os.path.join(here, "poplib_check.py"), "127.0.0.1",
                        str(st["port"]), st["user"]], env=env, capture_output=True, text=True, check=True)
    wall = time.perf_counter() - start
    ms, count = re.search(r"session-ms: ([0-9.]+) messages: (\d+)", r.stdout).groups()
    return float(ms), int(count), wall


def run_curl(st, n, work):
    rc = netrc(work, "127.0.0.1", st)  # the password stays off the command line
    start = time.perf_counter()
    r = subprocess.run(["curl", "-s", "--netrc-file", rc, "-o", "/dev/null", "-w",
                        "%{time_total} %{size_download}", "pop3://127.0.0.1:%s/%d" % (st["port"], n)],
                       capture_output=True, text=True, check=True)
    wall = time.perf_counter() - start
    total, size = r.stdout.split()
    return float(total) * 1000.0, int(size), wall


def silent_server():
    """Accepts connections and never says a word; returns (port, stop)."""
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(4)
    held = []
    done = threading.Event()

    def serve():
        listener.settimeout(0.2)
        while not done.is_set():
            try:
                held.append(listener.accept()[0])
            except OSError:
                pass

    t = threading.Thread(target=serve, daemon=True)
    t.start()

    def stop():
        done.set()
        t.join()
        for c in held:
            c.close()
        listener.close()

    return listener.getsockname()[1], stop


def main():
    opts, quick = arguments(sys.argv[1:])
    work = opts["work"]
    rows = []
    verdicts = []

    print("starting Dovecot (1,000 and 10,000 generated messages, one of 20 MB)...", flush=True)
    fixtures = {}
    for name, kw in (("1000", {"messages": 1000}), ("10000", {"messages": 10000}),
                     ("big", {"messages": 0, "big_mb": 20})):
        fixtures[name] = dovecot.start(os.path.join(work, "dovecot-" + name), **kw)

    # Check: vestrel-cli against poplib, alternating, after one warm-up each.
    for name in ("1000", "10000"):
        st = fixtures[name]
        n = int(name)
        runs = (3 if quick else 7) if n == 1000 else (2 if quick else 5)
        run_cli(opts, st, "check")
        run_poplib(st)
        cli_s, cli_wall, pop_s, pop_wall = [], [], [], []
        for _ in range(runs):
            code, out, ms, _, wall, _ = run_cli(opts, st, "check")
            if code != 0 or out.count(b"\n") != n:
                raise SystemExit("check of %d: exit %d, %d lines" % (n, code, out.count(b"\n")))
            cli_s.append(ms)
            cli_wall.append(wall * 1000)
            ms, count, wall = run_poplib(st)
            assert count == n
            pop_s.append(ms)
            pop_wall.append(wall * 1000)
        ratio = med(cli_s) / med(pop_s)
        rows.append(("check of %s messages, session time" % f"{n:,}",
                     "%.1f ms (%.1f µs/msg)" % (med(cli_s), med(cli_s) * 1000 / n),
                     "%.1f ms (%.1f µs/msg)" % (med(pop_s), med(pop_s) * 1000 / n),
                     "%.2f" % ratio, "≤ 1.0"))
        rows.append(("  whole process (Wine start included)", "%.1f ms" % med(cli_wall),
                     "%.1f ms" % med(pop_wall), "%.2f" % (med(cli_wall) / med(pop_wall)), ""))
        verdicts.append(("check %d" % n, ratio <= 1.0))
        print("check %d: vestrel %.1f ms, poplib %.1f ms, ratio %.2f" % (n, med(cli_s), med(pop_s), ratio), flush=True)

    # RETR of 20 MB: vestrel-cli against curl.
    st = fixtures["big"]
    want = dovecot.wire_form(open(dovecot.maildir_files(os.path.join(work, "dovecot-big"))[0], "rb").read())
    runs = 3 if quick else 7
    run_cli(opts, st, "retr", "1")
    run_curl(st, 1, work)
    cli_tp, cli_wall_tp, curl_tp = [], [], []
    for _ in range(runs):
        code, out, ms, _, wall, _ = run_cli(opts, st, "retr", "1")
        if code != 0 or out != want:
            raise SystemExit("retr of the big message: exit %d, %d bytes of %d" % (code, len(out), len(want)))
        cli_tp.append(len(out) / 1e6 / (ms / 1000))
        cli_wall_tp.append(len(out) / 1e6 / wall)
        ms, size, _ = run_curl(st, 1, work)
        curl_tp.append(size / 1e6 / (ms / 1000))
    ratio = med(cli_tp) / med(curl_tp)
    rows.append(("retr of a %.1f MB message, throughput" % (len(want) / 1e6),
                 "%.0f MB/s" % med(cli_tp), "%.0f MB/s" % med(curl_tp), "%.2f" % ratio, "≥ 1.0"))
    rows.append(("  whole process (Wine start included)", "%.0f MB/s" % med(cli_wall_tp), "", "", ""))
    verdicts.append(("retr 20 MB", ratio >= 1.0))
    print("retr: vestrel %.0f MB/s, curl %.0f MB/s, ratio %.2f" % (med(cli_tp), med(curl_tp), ratio), flush=True)

    # A silent server and --timeout 5: processor time during the wait.
    port, stop = silent_server()
    try:
        code, _, ms, cpu_ms, wall, proc_cpu = run_cli(opts, {"port": port, "user": "x", "password": "x"},
                                                      "check", "--timeout", "5")
    finally:
        stop()
    share = cpu_ms / ms
    rows.append(("silent server, --timeout 5: CPU during the wait",
                 "%.0f ms of %.0f ms (%.2f%%)" % (cpu_ms, ms, share * 100), "", "%.2f%%" % (share * 100), "≤ 2%"))
    rows.append(("  whole process (Wine start included)",
                 "%.0f ms of %.0f ms (%.2f%%)" % (proc_cpu * 1000, wall * 1000, proc_cpu / wall * 100), "", "", ""))
    verdicts.append(("silent server CPU", code == 3 and share <= 0.02))
    print("silent: cpu %.0f ms in %.0f ms (%.2f%%), exit %d" % (cpu_ms, ms, share * 100, code), flush=True)

    lines = [
        "# POP3 benchmarks (bench/pop3.sh)",
        "",
        "Measured %s; %s, Dovecot %s on loopback, Python %s, %s."
        % (measured(), first_line(["wine", "--version"]), first_line(["dovecot", "--version"]),
           platform.python_version(), first_line(["curl", "--version"]).split(" (")[0]),
        "Medians of %s runs each, the tools alternating; one warm-up run of each first." % ("few" if quick else "5 to 7"),
        "Session time: from the start of Open to the reply to QUIT, measured inside each client",
        "(vestrel-cli --timing; poplib_check.py; curl's time_total).",
        "",
        "| what | vestrel-cli.exe | peer | ratio | target |",
        "|---|---|---|---|---|",
    ]
    lines += ["| %s |" % " | ".join(r) for r in rows]
    lines += ["", "Peers: the check against bench/poplib_check.py (USER, PASS, STAT, TOP n 0 and LIST n",
              "for each message, QUIT, one request at a time); retr against `curl pop3://HOST:PORT/1`.",
              "", "Result: " + ", ".join("%s %s" % (w, "met" if ok else "MISSED") for w, ok in verdicts)]
    report(opts["out"], lines)
    return 0 if all(ok for _, ok in verdicts) else 1


if __name__ == "__main__":
    sys.exit(main())
