#!/usr/bin/env python3
"""The measurements of bench/check.sh (run inside its Wine session).

    check_bench.py --bench EXE --cli EXE --emulator WINE_RUN --work DIR --out FILE
                   [--messages N] [--runs R]

One Dovecot with N generated messages (10,000 by default). After a warm-up
of each, R rounds, the three clients alternating:
  - bench_check.exe: the real main window's CheckMail, from the first status
    to the count status, its processor time, and its working set before and
    after (one process per round, so the figures are a first check's);
  - vestrel-cli.exe check --timing: the session alone (Open to QUIT);
  - Python poplib with the same one-at-a-time sequence, in this process:
    its wall time and its processor time (time.process_time) for it.
"""

import datetime
import os
import platform
import poplib
import re
import statistics
import subprocess
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "tests", "integration"))
import dovecot  # noqa: E402

CLI_TIMING = re.compile(rb"session ([0-9.]+) ms, cpu ([0-9.]+) ms")
BENCH = re.compile(rb"ok: 1 check-ms: ([0-9.]+) cpu-ms: ([0-9.]+) ws-before: (\d+) ws-after: (\d+) "
                   rb"headers: (\d+) messages: (\d+) boxes: \d+ fill-ms: ([0-9.]+) fill-cpu-ms: ([0-9.]+) "
                   rb"heap-check: (-?\d+) heap-list: (-?\d+)")


def run(opts, st, exe, *args):
    env = dict(os.environ, VESTREL_PASSWORD=st["password"])
    cmd = [opts["emulator"], exe] + list(args) + ["--host", "127.0.0.1", "--port", str(st["port"]),
                                                  "--user", st["user"]]
    r = subprocess.run(cmd, env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=900)
    return r


def run_bench(opts, st, n):
    r = run(opts, st, opts["bench"])
    m = BENCH.search(r.stdout)
    if r.returncode != 0 or not m or int(m.group(6)) != n:
        raise SystemExit("bench_check: exit %d: %r %r" % (r.returncode, r.stdout[-300:], r.stderr[-300:]))
    return dict(ms=float(m.group(1)), cpu=float(m.group(2)), before=int(m.group(3)), after=int(m.group(4)),
                headers=int(m.group(5)), fill=float(m.group(7)), fill_cpu=float(m.group(8)),
                heap=int(m.group(9)), heap_list=int(m.group(10)))


def run_cli(opts, st, n):
    r = run(opts, st, opts["cli"], "check", "--timing")
    m = CLI_TIMING.search(r.stderr)
    if r.returncode != 0 or not m or r.stdout.count(b"\n") != n:
        raise SystemExit("vestrel-cli check: exit %d: %r" % (r.returncode, r.stderr[-300:]))
    return float(m.group(1)), float(m.group(2))


def run_poplib(st, n):
    cpu = time.process_time()
    start = time.perf_counter()
    client = poplib.POP3("127.0.0.1", int(st["port"]), timeout=60)
    client.user(st["user"])
    client.pass_(st["password"])
    count, _ = client.stat()
    for i in range(1, count + 1):
        client.top(i, 0)
        client.list(i)
    client.quit()
    wall = (time.perf_counter() - start) * 1000
    assert count == n
    return wall, (time.process_time() - cpu) * 1000


def med(v):
    return statistics.median(v)


def main():
    args = sys.argv[1:]
    opts = dict(zip((a[2:] for a in args[::2]), args[1::2]))
    n = int(opts.get("messages", 10000))
    runs = int(opts.get("runs", 3))
    print("starting Dovecot with %d messages..." % n, flush=True)
    st = dovecot.start(os.path.join(opts["work"], "dovecot"), messages=n)
    try:
        run_bench(opts, st, n)
        run_cli(opts, st, n)
        run_poplib(st, n)
        bench, cli, pop = [], [], []
        for i in range(runs):
            bench.append(run_bench(opts, st, n))
            cli.append(run_cli(opts, st, n))
            pop.append(run_poplib(st, n))
            print("round %d: window %.0f ms (cpu %.0f ms), cli %.0f ms, poplib %.0f ms (cpu %.0f ms)"
                  % (i + 1, bench[-1]["ms"], bench[-1]["cpu"], cli[-1][0], pop[-1][0], pop[-1][1]), flush=True)
    finally:
        dovecot.stop(os.path.join(opts["work"], "dovecot"))

    w_ms = med([b["ms"] for b in bench])
    w_cpu = med([b["cpu"] for b in bench])
    c_ms = med([c[0] for c in cli])
    c_cpu = med([c[1] for c in cli])
    p_ms = med([p[0] for p in pop])
    p_cpu = med([p[1] for p in pop])
    f_ms = med([b["fill"] for b in bench])
    f_cpu = med([b["fill_cpu"] for b in bench])
    growth = med([b["after"] - b["before"] for b in bench])
    heap = med([b["heap"] for b in bench])
    heap_list = med([b["heap_list"] for b in bench])
    headers = bench[0]["headers"]
    r_time = w_ms / c_ms
    r_cpu = w_cpu / p_cpu
    r_mem = growth / headers
    verdict = lambda ok: "met" if ok else "MISSED"  # noqa: E731

    wine = subprocess.run(["wine", "--version"], capture_output=True, text=True).stdout.strip()
    dv = subprocess.run(["dovecot", "--version"], capture_output=True, text=True).stdout.strip()
    cpu = "unknown"
    try:
        with open("/proc/cpuinfo") as f:
            cpu = next(l.split(":", 1)[1].strip() for l in f if l.startswith("model name"))
    except (OSError, StopIteration):
        pass
    lines = [
        "# Mail check through the main window (bench/check.sh)",
        "",
        "Measured %s on %s, %s, %d cores; %s, Dovecot %s on loopback, Python %s."
        % (datetime.datetime.now().strftime("%Y-%m-%d %H:%M"), platform.node(), cpu, os.cpu_count(), wine, dv,
           platform.python_version()),
        "%d generated messages; medians of %d rounds, the three clients alternating, after one warm-up each." % (n, runs),
        "",
        "| what | main window (CheckMail) | peer | ratio | target | |",
        "|---|---|---|---|---|---|",
        "| time, first status to count status vs `vestrel-cli check` session | %.0f ms | %.0f ms | %.2f | ≤ 1.2 | %s |"
        % (w_ms, c_ms, r_time, verdict(r_time <= 1.2)),
        "| processor time of the check vs Python poplib, same sequence | %.0f ms | %.0f ms | %.2f | ≤ 1.0 | %s |"
        % (w_cpu, p_cpu, r_cpu, verdict(r_cpu <= 1.0)),
        "| working-set growth (empty list to after the check) vs header blocks held | %.1f MB | %.1f MB | %.2f | ≤ 3.0 | %s |"
        % (growth / 1e6, headers / 1e6, r_mem, verdict(r_mem <= 3.0)),
        "| of which the list: FillList of the same rows into the empty list | %.0f ms, %.0f ms processor | | | | |"
        % (f_ms, f_cpu),
        "| the check without the list vs `vestrel-cli check` session | %.0f ms | %.0f ms | %.2f | | |"
        % (w_ms - f_ms, c_ms, (w_ms - f_ms) / c_ms),
        "| per message: working-set growth; heap bytes in use (of which the list's row) vs header block | "
        "%.0f B; %.0f B (%.0f B) | %.0f B | | | |"
        % (growth / n, heap / n, heap_list / n, headers / n),
        "",
        "Beside them: `vestrel-cli check` processor time %.0f ms; poplib wall time %.0f ms." % (c_cpu, p_ms),
        "Processor time of the Wine processes is what Wine reports for the process (GetProcessTimes);",
        "the work Wine's server does for each call runs in wineserver and is not counted.",
        "",
    ]
    with open(opts["out"], "w", encoding="utf-8") as f:
        f.write("\n".join(lines))
    print("\n".join(lines))


if __name__ == "__main__":
    main()
