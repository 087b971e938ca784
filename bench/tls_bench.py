#!/usr/bin/env python3
"""The measurements of bench/tls.sh (run inside its Wine session).

    tls_bench.py --cli EXE --trust TRUSTROOT_EXE --emulator WINE_RUN --work DIR --out FILE [--quick]

retr of a 20 MB message from Dovecot: vestrel-cli.exe over POP3 over TLS
(--security 3 on the server's TLS port) against curl pop3s:// with the test
authority's certificate (--cacert), the tools alternating after one warm-up
each; the plain retr of both beside it. Throughput = message bytes / session
time (vestrel-cli --timing: Open to the reply to QUIT; curl's time_total).
"""

import os
import re
import subprocess
import sys
import time

from benchlib import arguments, first_line, measured, med, netrc, report
import dovecot  # noqa: E402  (found through benchlib)
import tlsca  # noqa: E402

TIMING = re.compile(rb"session ([0-9.]+) ms, cpu ([0-9.]+) ms(?:, tls setup before it ([0-9.]+) ms)?")


def run_cli(opts, st, port, security, n=2):
    env = dict(os.environ, VESTREL_PASSWORD=st["password"])
    cmd = [opts["emulator"], opts["cli"], "retr", str(n), "--host", "127.0.0.1", "--port", str(port),
           "--user", st["user"], "--timeout", "60", "--security", str(security), "--timing"]
    start = time.perf_counter()
    r = subprocess.run(cmd, env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=600)
    wall = time.perf_counter() - start
    m = TIMING.search(r.stderr)
    if r.returncode != 0 or not m:
        raise SystemExit("vestrel-cli retr (security %d): exit %d: %r" % (security, r.returncode, r.stderr[-400:]))
    return r.stdout, float(m.group(1)), float(m.group(2)), wall, float(m.group(3) or 0)


def run_curl(st, url, work, ca):
    rc = netrc(work, "localhost", st)  # the password stays off the command line
    start = time.perf_counter()
    r = subprocess.run(["curl", "-s", "--netrc-file", rc, "--cacert", ca, "-o", "/dev/null", "-w",
                        "%{time_total} %{size_download}", url], capture_output=True, text=True, check=True)
    wall = time.perf_counter() - start
    seconds, size = r.stdout.split()
    return float(seconds) * 1000, int(size), wall


def main():
    opts, quick = arguments(sys.argv[1:])
    work = opts["work"]
    ca = tlsca.make(os.path.join(work, "ca"))
    der = "Z:" + os.path.join(ca, "ca.der").replace("/", "\\")
    subprocess.run([opts["emulator"], opts["trust"], "add", der], check=True, capture_output=True)
    print("starting Dovecot with TLS (one message of 20 MB)...", flush=True)
    # Message 1 is small: its session is the fixed cost (connection, TLS
    # handshake, certificate check, login); message 2 is the big one.
    st = dovecot.start(os.path.join(work, "dovecot-tls"), messages=1, big_mb=20, certs=ca)
    want = dovecot.wire_form(open(dovecot.maildir_files(os.path.join(work, "dovecot-tls"))[1], "rb").read())
    tls_url = "pop3s://localhost:%s/2" % st["pop3s_port"]
    plain_url = "pop3://localhost:%s/2" % st["port"]
    runs = 3 if quick else 7

    results = {}
    for name, port, security, url in (("TLS", st["pop3s_port"], 3, tls_url), ("plain", st["port"], 0, plain_url)):
        run_cli(opts, st, port, security)
        run_curl(st, url, work, os.path.join(ca, "ca.pem"))
        cli_tp, cli_cpu, cli_wall, curl_tp = [], [], [], []
        cli_ms, curl_ms, cli_small, curl_small = [], [], [], []
        cli_setup, curl_wall = [], []
        for _ in range(runs):
            cli_small.append(run_cli(opts, st, port, security, 1)[1])
            curl_small.append(run_curl(st, url[:-1] + "1", work, os.path.join(ca, "ca.pem"))[0])
            out, ms, cpu, wall, setup = run_cli(opts, st, port, security)
            if out != want:
                raise SystemExit("retr over %s: %d bytes, not the %d stored" % (name, len(out), len(want)))
            cli_tp.append(len(out) / 1e6 / (ms / 1000))
            cli_ms.append(ms)
            cli_cpu.append(cpu)
            cli_wall.append(len(out) / 1e6 / wall)
            cli_setup.append(setup)
            ms, size, wall = run_curl(st, url, work, os.path.join(ca, "ca.pem"))
            # curl takes the dot-stuffing out of the lines: a few bytes fewer.
            if abs(size - len(want)) > len(want) // 100:
                raise SystemExit("curl over %s: %d bytes, not about %d" % (name, size, len(want)))
            curl_tp.append(size / 1e6 / (ms / 1000))
            curl_ms.append(ms)
            curl_wall.append(size / 1e6 / wall)
        # The rate of the transfer itself: the big message's session less a
        # small message's.
        steady = (len(want) / 1e6 / ((med(cli_ms) - med(cli_small)) / 1000),
                  len(want) / 1e6 / ((med(curl_ms) - med(curl_small)) / 1000))
        results[name] = (med(cli_tp), med(curl_tp), med(cli_cpu), med(cli_wall), med(cli_small), med(curl_small),
                         steady, med(cli_setup), med(curl_wall))
        print("%s: vestrel %.0f MB/s, curl %.0f MB/s, ratio %.2f"
              % (name, med(cli_tp), med(curl_tp), med(cli_tp) / med(curl_tp)), flush=True)

    gnutls = subprocess.run(["dpkg-query", "-W", "-f", "${Version}", "libgnutls30"], capture_output=True,
                            text=True).stdout.strip()
    tls_ratio = results["TLS"][0] / results["TLS"][1]
    lines = [
        "# TLS benchmark (bench/tls.sh)",
        "",
        "Measured %s; %s (its Schannel runs on GnuTLS %s), Dovecot %s on loopback, %s."
        % (measured(), first_line(["wine", "--version"]), gnutls, first_line(["dovecot", "--version"]),
           first_line(["curl", "--version"])),
        "retr of one %.1f MB message; medians of %d runs each, the tools alternating, one warm-up run of each first."
        % (len(want) / 1e6, runs),
        "Throughput: message bytes / session time (vestrel-cli --timing, from the start of Open to the",
        "reply to QUIT; curl's time_total). Both check the server's certificate against the test authority.",
        "vestrel-cli sets up the system's TLS once per process before its session clock starts (the",
        "credentials, the chain engine's certificate stores), as curl initialises OpenSSL before its timer;",
        "that set-up is shown on its own and is part of the whole-process figure.",
        "",
        "| what | vestrel-cli.exe | curl | ratio | target |",
        "|---|---|---|---|---|",
        "| retr over POP3 over TLS | %.0f MB/s | %.0f MB/s | %.2f | ≥ 1.0 |" % (results["TLS"][0], results["TLS"][1],
                                                                          tls_ratio),
        "|   CPU of vestrel-cli's session | %.0f ms |  |  |  |" % results["TLS"][2],
        "|   session of a small message (the fixed cost) | %.0f ms | %.0f ms | %.2f |  |"
        % (results["TLS"][4], results["TLS"][5], results["TLS"][4] / results["TLS"][5]),
        "|   the transfer alone (big less small session) | %.0f MB/s | %.0f MB/s | %.2f |  |"
        % (results["TLS"][6][0], results["TLS"][6][1], results["TLS"][6][0] / results["TLS"][6][1]),
        "|   TLS set-up once per process, before the session (vestrel-cli: PrepareTls) | %.0f ms |  |  |  |"
        % results["TLS"][7],
        "|   whole process (Wine's start and the set-up included; curl: its start and OpenSSL's) | %.0f MB/s "
        "| %.0f MB/s | %.2f |  |" % (results["TLS"][3], results["TLS"][8], results["TLS"][3] / results["TLS"][8]),
        "| retr in the clear (for comparison) | %.0f MB/s | %.0f MB/s | %.2f |  |"
        % (results["plain"][0], results["plain"][1], results["plain"][0] / results["plain"][1]),
        "|   CPU of vestrel-cli's session | %.0f ms |  |  |  |" % results["plain"][2],
        "|   session of a small message (the fixed cost) | %.0f ms | %.0f ms | %.2f |  |"
        % (results["plain"][4], results["plain"][5], results["plain"][4] / results["plain"][5]),
        "",
        "Peers: `curl --cacert ca.pem pop3s://localhost:PORT/N` and `curl pop3://localhost:PORT/N`.",
        "Where the time goes (the set-up, the handshake, the transfer): tls-profile.md.",
        "",
        "Result: retr over TLS %s" % ("met" if tls_ratio >= 1.0 else "MISSED"),
    ]
    report(opts["out"], lines)
    return 0


if __name__ == "__main__":
    sys.exit(main())
