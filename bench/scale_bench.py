#!/usr/bin/env python3
"""The measurements of bench/scale.sh (run inside its Wine session).

    scale_bench.py --exe BENCH_SCALE_EXE --emulator WINE_RUN --work DIR --out FILE [--quick]

Starts the servers (Dovecot on loopback with 10,000 and with 50,000
generated messages, one with 50 and a 25 MB message, and bench/faultpop3.py),
runs each part of bench_scale.exe as its own process with a time limit,
stops every server by its PID, and writes the figures to FILE. --quick leaves
out the 50,000 messages and repeats less. Exits 1 when a part failed, a
count grew, or a part ran past its limit.
"""

import datetime
import os
import platform
import re
import secrets
import signal
import statistics
import subprocess
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "tests", "integration"))
import dovecot  # noqa: E402

LINE = re.compile(r"^@ (\S+) (\S+)(.*)$")


class Part:
    """The "@" lines of one run: records of (kind, {key: value})."""

    def __init__(self, name, out):
        self.name = name
        self.records = []
        for line in out.splitlines():
            m = LINE.match(line)
            if m and m.group(1) == name:
                fields = dict(kv.split("=", 1) for kv in m.group(3).split())
                self.records.append((m.group(2), fields))

    def all(self, kind, **match):
        return [f for k, f in self.records if k == kind and all(f.get(a) == b for a, b in match.items())]

    def one(self, kind, **match):
        found = self.all(kind, **match)
        if not found:
            raise KeyError("%s: no %s %s" % (self.name, kind, match))
        return found[0]


def run_part(opts, name, args, limit):
    tag = "scale%s" % secrets.token_hex(4)
    cmd = [opts["emulator"], opts["exe"], name] + [str(a) for a in args] + ["--tag", tag]
    print("-- %s %s" % (name, " ".join(str(a) for a in args)), flush=True)
    start = time.monotonic()
    proc = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            text=True, errors="replace")
    try:
        out, _ = proc.communicate(timeout=limit)
    except subprocess.TimeoutExpired:
        proc.kill()  # the Wine process we started, by its handle
        out, _ = proc.communicate()
        print(out, flush=True)
        raise SystemExit("%s: still running after %d s: a hang" % (name, limit))
    wall = time.monotonic() - start
    sys.stdout.write("".join(l + "\n" for l in out.splitlines() if not l.startswith("@ ")))
    part = Part(name, out)
    part.ok = proc.returncode == 0
    part.wall = wall
    if not part.ok:
        print(out, flush=True)
        print("%s: exit %d" % (name, proc.returncode), flush=True)
    print("   %.1f s" % wall, flush=True)
    return part


def fault_server(work):
    ports = os.path.join(work, "ports")
    proc = subprocess.Popen([sys.executable, os.path.join(here, "faultpop3.py"), ports, "--limit", "900"],
                            stdin=subprocess.DEVNULL)
    deadline = time.monotonic() + 15
    while not os.path.exists(ports):
        if time.monotonic() > deadline or proc.poll() is not None:
            proc.kill()
            raise SystemExit("faultpop3.py did not start")
        time.sleep(0.05)
    return proc, ports


def stop_process(proc):
    if proc.poll() is None:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def label_of(server):
    """The table's words for a fault server's name."""
    kind, _, state = server.partition("-")
    if kind == "stall":
        return "no reply to %s (TimeOut 1 s)" % state
    return {"connect": "reset right after connecting", "greeting": "reset right after the greeting"}.get(
        state, "reset during %s" % state)


def f(x, digits=1):
    return ("%%.%df" % digits) % float(x)


def secs(ms):
    return "%.2f s" % (float(ms) / 1000)


def counts_row(c):
    return [f(c["ws_mb"]), f(c["rssanon_mb"]), c["probed_handles"], c["fds"], c["probed_gdi"], c["windows"]]


COUNT_HEAD = ("| working set MB | private (RssAnon) MB | kernel handles (probed) | file descriptors "
              "| GDI objects (probed) | windows |")


def same_level(a, b, mem_mb=None):
    """No growth: the object counts equal, the private memory within mem_mb
    (not judged without it)."""
    keys = ("probed_handles", "fds", "probed_gdi", "windows")
    return all(a[k] == b[k] for k in keys) and (
        mem_mb is None or float(b["rssanon_mb"]) - float(a["rssanon_mb"]) <= mem_mb)


def machine():
    cpu = "unknown"
    try:
        with open("/proc/cpuinfo") as fh:
            cpu = next(l.split(":", 1)[1].strip() for l in fh if l.startswith("model name"))
    except (OSError, StopIteration):
        pass
    wine = subprocess.run(["wine", "--version"], capture_output=True, text=True).stdout.strip()
    dv = subprocess.run(["dovecot", "--version"], capture_output=True, text=True).stdout.strip()
    return "%s on %s, %s, %d cores; %s, Dovecot %s on loopback, Python %s" % (
        datetime.datetime.now().strftime("%Y-%m-%d %H:%M"), platform.node(), cpu, os.cpu_count(), wine, dv,
        platform.python_version())


def main():
    args = sys.argv[1:]
    quick = "--quick" in args
    if quick:
        args.remove("--quick")
    opts = dict(zip((a[2:] for a in args[::2]), args[1::2]))
    work = opts["work"]
    began = time.monotonic()
    parts = {}
    problems = []
    started = []  # Dovecot folders to stop
    faults = None
    try:
        faults, ports = fault_server(work)
        small = os.path.join(work, "dovecot-small")
        print("starting Dovecot: 50 messages and one of 25 MB", flush=True)
        dovecot.start(small, messages=50, big_mb=25)
        started.append(small)
        small_state = os.path.join(small, "fixture.state")

        parts["drip"] = run_part(opts, "drip", ["--ports", ports], 120)
        parts["resets"] = run_part(opts, "resets", ["--ports", ports, "--rounds", 5 if quick else 20], 120)
        parts["viewer"] = run_part(opts, "viewer", ["--state", small_state, "--number", 51, "--rounds",
                                                     1 if quick else 3, "--small", 10 if quick else 30], 300)
        parts["repeat"] = run_part(opts, "repeat", ["--state", small_state, "--checks", 50 if quick else 200,
                                                     "--every", 10 if quick else 25], 300)
        dovecot.stop(small)
        started.remove(small)

        for n in ((10000,) if quick else (10000, 50000)):
            parts["mailbox%d" % n] = run_part(opts, "mailbox", ["--messages", n], 120)
        for n in ((10000,) if quick else (10000, 50000)):
            d = os.path.join(work, "dovecot-%d" % n)
            print("starting Dovecot: %d messages" % n, flush=True)
            t0 = time.monotonic()
            dovecot.start(d, messages=n)
            started.append(d)
            print("   %.1f s" % (time.monotonic() - t0), flush=True)
            parts["check%d" % n] = run_part(opts, "check", ["--state", os.path.join(d, "fixture.state"),
                                                            "--fills", 3 if n == 10000 else 1], 600)
            dovecot.stop(d)
            started.remove(d)
    finally:
        for d in started:
            dovecot.stop(d)
        if faults:
            stop_process(faults)
    for name, p in parts.items():
        if not p.ok:
            problems.append("%s failed" % name)

    L = ["# Scale and faults (bench/scale.sh)", "",
         "Measured %s." % machine(),
         "The Windows build under Wine and Xvfb: `bench_scale.exe` (bench/scale.cpp) runs the program's own main "
         "window `TVestrelForm` in-process (its loop, registry, session and list view; message boxes counted, "
         "no sound, no shell), one process per part. Whole run: %.0f s." % (time.monotonic() - began), ""]

    # Large mailboxes.
    sizes = [n for n in (10000, 50000) if "check%d" % n in parts and parts["check%d" % n].ok]
    if sizes:
        L += ["## Large mailboxes on Dovecot (loopback)", "",
              "The real `CheckMail`: one session, USER, PASS, STAT, then TOP n 0 and LIST n for every message, "
              "one request at a time, QUIT; then `FillList` (KOI8-R chosen, sorted by sender). The first check "
              "finds every message new and makes the rows; the second finds nothing new and reuses them. "
              "Refill: `FillList` alone (median of its runs). Sort: `SetSortColumn` right after a refill, each "
              "column making its sort keys.", "",
              "| what | " + " | ".join("%s messages" % f"{n:,}" for n in sizes) + " |",
              "|---|" + "---|" * len(sizes)]
        P = [parts["check%d" % n] for n in sizes]

        def row(label, get):
            L.append("| %s | %s |" % (label, " | ".join(get(p, n) for p, n in zip(P, sizes))))

        row("first check (all new, rows made)", lambda p, n: "%s (%.0f µs/msg)" % (
            secs(p.one("first")["ms"]), float(p.one("first")["ms"]) * 1000 / n))
        row("second check (nothing new, rows reused)", lambda p, n: "%s (%.0f µs/msg)" % (
            secs(p.one("second")["ms"]), float(p.one("second")["ms"]) * 1000 / n))
        row("FillList, rows reused", lambda p, n: "%s (%s runs)" % (secs(p.one("refill")["ms"]),
                                                                   p.one("refill")["runs"]))
        row("second check less a refill: the session and the mailbox", lambda p, n: secs(
            float(p.one("second")["ms"]) - float(p.one("refill")["ms"])))
        for col, label in ((1, "subject"), (2, "date"), (3, "size"), (0, "sender")):
            row("sort by %s" % label, lambda p, n, c=col: "%s ms" % f(p.one("sort", column=str(c))["ms"]))
        row("reverse the order", lambda p, n: "%s ms" % f(p.one("reverse")["ms"]))
        for when, label in (("before", "before the first check"), ("after-first", "after the first check"),
                            ("after-second", "after the second check")):
            row("working set / private (RssAnon), %s" % label, lambda p, n, w=when: "%s / %s MB" % (
                f(p.one("counts", when=w)["ws_mb"]), f(p.one("counts", when=w)["rssanon_mb"])))
        row("peak working set", lambda p, n: "%s MB" % f(p.one("counts", when="after-second")["peak_ws_mb"]))
        L += ["", "The list is an owner-data list view: a fill is the program's own decoding and conversion of "
              "the rows' texts and the sort (bench/results/filllist.md); nearly all of a check is the session, "
              "one request at a time.", ""]
        M = [parts.get("mailbox%d" % n) for n in sizes]
        if all(m and m.ok for m in M):
            L += ["The mailbox's own share, without server or list (`bench_scale mailbox`): header blocks of the "
                  "same kind added to a fresh `TMailBox`, each looked up in the kept one by its Message-ID, then "
                  "the kept one assigned; first into an empty kept mailbox, then again with all of them kept.", "",
                  "| what | " + " | ".join("%s messages" % f"{n:,}" for n in sizes) + " |",
                  "|---|" + "---|" * len(sizes)]
            for rnd, label in (("1", "first: add and look up / assign"), ("2", "second: add and look up / assign")):
                L.append("| %s | %s |" % (label, " | ".join("%s / %s ms" % (
                    f(m.one("round", n=rnd)["build_ms"]), f(m.one("round", n=rnd)["assign_ms"])) for m in M)))
            L.append("| private (RssAnon) growth, both mailboxes held | %s |" % " | ".join("%s MB" % f(
                float(m.one("counts", when="after-second")["rssanon_mb"]) - float(m.one("counts", when="before")
                                                                                   ["rssanon_mb"])) for m in M))
            L.append("")
        for p, n in zip(P, sizes):
            b, a = p.one("counts", when="after-first"), p.one("counts", when="after-second")
            # The second check holds two mailboxes for a moment, so the
            # heap may end higher; the objects must not.
            if not same_level(b, a):
                problems.append("%d messages: object counts grew from the first check to the second" % n)

    # The viewer.
    v = parts.get("viewer")
    if v and v.ok:
        c = {w: v.one("counts", when=w) for w in ("before-show", "shown", "closed", "opened", "small-before",
                                                  "small-after")}
        L += ["## A 25 MB message in the source viewer", "",
              "A %s-byte KOI8-R message (lines of 140 characters), KOI8-R chosen. `ShowMessageSource` of the text "
              "in memory until the viewer has painted; the text work alone (header and body apart, joined, "
              "converted, widened) timed apart; the open command (`OpenMessage`: RETR of the same size from "
              "Dovecot, then the viewer). Medians of %s runs." % (f"{int(v.one('message')['bytes']):,}",
                                                                  v.one("show")["runs"]), "",
              "| what | figure |", "|---|---|",
              "| ShowMessageSource, to painted | %s |" % secs(v.one("show")["ms"]),
              "|   of which the text work | %s ms |" % f(v.one("textwork")["ms"], 0),
              "| closing the viewer | %s ms |" % f(v.one("close")["ms"]),
              "| open command: RETR of %s bytes and the viewer | %s |" % (
                  f"{int(v.one('fetched')['bytes']):,}", secs(v.one("open-command")["ms"])),
              "| working set before / shown / closed | %s / %s / %s MB |" % (
                  f(c["before-show"]["ws_mb"]), f(c["shown"]["ws_mb"]), f(c["closed"]["ws_mb"])),
              "| private (RssAnon) before / shown / closed | %s / %s / %s MB |" % (
                  f(c["before-show"]["rssanon_mb"]), f(c["shown"]["rssanon_mb"]), f(c["closed"]["rssanon_mb"])),
              "| peak working set | %s MB |" % f(c["closed"]["peak_ws_mb"]),
              "| working set with the fetched message kept and shown | %s MB |" % f(c["opened"]["ws_mb"]),
              "", "The rest of the time to show is Wine's edit control taking the text (it lays out every "
              "line when the text is set).", "",
              "%s small viewers opened and closed in a row, after three:" % v.one("small")["runs"], "",
              "| when " + COUNT_HEAD, "|---|---|---|---|---|---|---|",
              "| before | " + " | ".join(counts_row(c["small-before"])) + " |",
              "| after | " + " | ".join(counts_row(c["small-after"])) + " |", ""]
        if not same_level(c["small-before"], c["small-after"], 2):
            problems.append("viewer: counts grew over the small viewers")

    # Drip.
    d = parts.get("drip")
    if d and d.ok:
        L += ["## A server that drips one byte every 50 ms", "",
              "bench/faultpop3.py sends every byte of every reply 50 ms after the one before; `CheckMail` with "
              "TimeOut 5 s (each request may take that long). `drip`: one message, every reply shorter than the "
              "time-out; `drip-long`: a TOP reply of about 280 bytes (14 s). CPU: the process's own "
              "(GetProcessTimes) during the check.", "",
              "| server | outcome | wall | CPU | CPU share |", "|---|---|---|---|---|"]
        for r in d.all("run"):
            share = float(r["cpu_ms"]) / float(r["ms"]) * 100
            L.append("| %s | %s | %s | %s ms | %.2f%% |" % (
                r["server"], "check complete, %s message" % r["messages"] if r["ok"] == "1"
                else "failed at TOP after its time-out (\"Сбой проверки наличия новых сообщений\")",
                secs(r["ms"]), r["cpu_ms"], share))
            if share > 2:
                problems.append("drip: CPU above 2%")
        L.append("")

    # Resets.
    r = parts.get("resets")
    if r and r.ok:
        names = {"connect": "Нет связи", "login": "Сбой проверки имени пользователя и пароля",
                 "check": "Сбой проверки наличия новых сообщений", "open": "the open command's failure text"}
        L += ["## A server that resets the connection in every state", "",
              "bench/faultpop3.py resets (RST) at each point; after the command it sends the first part of its "
              "reply (a multi-line reply: the status line and half the text), then the reset. `CheckMail` "
              "(TimeOut 10 s) for each, the open command (`OpenMessage`) for RETR, each after a good check of "
              "three messages. Every one must end with the failure status and the error icon, the busy count "
              "back at 0 and the kept three messages untouched, in less than half the time-out; the server "
              "that stops answering, after its time-out of 1 s and before 3 s.", "",
              "| reset | runs | status (times) | median | max |", "|---|---|---|---|---|"]
        for s in r.all("case"):
            st = ", ".join("\"%s\" (%s)" % (names[k.split(":")[0]], k.split(":")[1]) for k in s["status"].split("+"))
            L.append("| %s | %s | %s | %s ms | %s ms |" % (label_of(s["server"]), s["runs"], st, f(s["ms"]),
                                                           f(s["max_ms"])))
        b, a = r.one("counts", when="after-warmup"), r.one("counts", when="after")
        L += ["", "Counts after three warm-up rounds and after all the rounds:", "",
              "| when " + COUNT_HEAD, "|---|---|---|---|---|---|---|",
              "| after the warm-up | " + " | ".join(counts_row(b)) + " |",
              "| after the rounds | " + " | ".join(counts_row(a)) + " |", ""]
        if not same_level(b, a, 2):
            problems.append("resets: counts grew")

    # Repeat.
    p = parts.get("repeat")
    if p and p.ok:
        rows = p.all("counts")
        L += ["## %s checks in a row against Dovecot" % p.one("summary")["checks"], "",
              "`CheckMail` again and again on one window, shown, with the real tray icon, against Dovecot with "
              "%s messages (one of them 25 MB: only its header travels); median %s ms a check. Counts after ten "
              "warm-up checks (0) and then every few checks." % (p.one("summary")["messages"],
                                                               f(p.one("summary")["ms"], 0)), "",
              "| checks " + COUNT_HEAD, "|---|---|---|---|---|---|---|"]
        for c in rows:
            L.append("| %s | " % c["when"] + " | ".join(counts_row(c)) + " |")
        if not same_level(rows[0], rows[-1], 2):
            problems.append("repeat: counts grew")
        L.append("")

    # What Wine answers.
    any_counts = [c for part in parts.values() for k, c in part.records if k == "counts"]
    zero = [(key, api) for key, api in (("handles", "GetProcessHandleCount"),
                                        ("private_mb", "PROCESS_MEMORY_COUNTERS_EX.PrivateUsage"),
                                        ("gdi", "GetGuiResources(GR_GDIOBJECTS)"),
                                        ("user", "GetGuiResources(GR_USEROBJECTS)"))
            if any_counts and all(float(c[key]) == 0 for c in any_counts)]
    L += ["## What Wine does not answer, and what stands in", ""]
    for key, api in zero:
        L.append("- `%s` answers 0 in every sample under this Wine: not reported as a figure." % api)
    L += ["- Kernel handles: counted by probing the handle values (multiples of 4) with `GetHandleInformation`; "
          "GDI objects: counted by probing the handle table's indices with `GetObjectType` (Wine takes an index "
          "without its upper word as that entry's object); USER objects: the windows of the process (top-level, "
          "child, message-only); private memory: `RssAnon` of the Wine process in /proc (found by a tag on its "
          "command line); file descriptors: /proc/PID/fd. Each run first checks that the probes see five "
          "events, five brushes, five loaded icons and one window come and go.",
          "- Working set: `WorkingSetSize` from `GetProcessMemoryInfo` (Wine reports the process's resident "
          "size).", ""]
    probe = [c for part in parts.values() for k, c in part.records if k == "probe"]
    if probe:
        L += ["Probe check (every part): handles +%s, GDI +%s (five brushes and five icons), windows +%s; "
              "after freeing them +%s, +%s, +%s." % (probe[0]["handles"], probe[0]["gdi"], probe[0]["windows"],
                                          probe[0]["back_handles"], probe[0]["back_gdi"],
                                          probe[0]["back_windows"]), ""]

    L += ["Result: " + ("no hang, no growth; every fault ended with its failure status." if not problems
                        else "PROBLEMS: " + "; ".join(problems)), ""]
    with open(opts["out"], "w", encoding="utf-8") as fh:
        fh.write("\n".join(L))
    print("\n".join(L))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
