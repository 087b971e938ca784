#!/usr/bin/env python3
"""Runs vestrel-cli.exe against the fake POP3 server with one dialogue file
and checks the outcome.

    run_fake.py --cli EXE --emulator WINE_RUN --work DIR [--certs DIR] DIALOGUE

Besides the server's directives (see fakepop3.py), a dialogue file carries
its client side and the expected outcome in lines starting with "#>":

    #> args: check --user alice --timeout 3   the client's subcommand and options
                                              (--host and --port are added)
    #> server: refused | unknown-host         no server: a port nobody listens
                                              on, or a name no resolver holds
    #> exit: N                                expected exit code
    #> stdout: TEXT                           one expected output line (repeatable;
                                              none: no output); escapes as in
                                              the server's TEXT, LF added
    #> stdout-raw: TEXT                       exact expected output bytes
    #> stderr-has: TEXT                       standard error contains TEXT
    #> stderr-lacks: TEXT                     standard error does not contain it
    #> seconds: MIN MAX                       bounds of the client's run time
    #> host: NAME                             the host name the client is given
                                              (127.0.0.1 unless said)

--certs is the test certificate authority's folder (tlsca.py), for the
server's "tls" directives.

The client always runs with --trace and the password "pw-S3cret" in
VESTREL_PASSWORD; the password must appear in neither of its outputs. The
server's transcript must hold exactly the lines of the "expect" directives
(and "<eof>" for "expect-close" and "hold").
"""

import os
import socket
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fakepop3  # noqa: E402

PASSWORD = "pw-S3cret"


def parse_meta(path):
    meta = {"stdout": [], "stderr-has": [], "stderr-lacks": []}
    expected = []
    with open(path, encoding="latin-1") as f:
        for line in f:
            line = line.rstrip("\r\n")
            if line.startswith("#>"):
                key, _, value = line[2:].strip().partition(":")
                value = value[1:] if value.startswith(" ") else value
                if key in ("stdout", "stderr-has", "stderr-lacks"):
                    meta[key].append(value)
                else:
                    meta[key] = value
            elif line.startswith("expect "):
                expected.append(fakepop3.escape(fakepop3.unescape(line[7:])))
            elif line.strip() in ("expect-close", "hold", "swallow") or line.startswith("tls-refused "):
                expected.append("<eof>")
    return meta, expected


def main():
    args = sys.argv[1:]
    opts = {}
    while args and args[0].startswith("--"):
        opts[args[0][2:]] = args[1]
        args = args[2:]
    dialogue = args[0]
    name = os.path.splitext(os.path.basename(dialogue))[0]
    work = os.path.join(opts["work"], name)
    os.makedirs(work, exist_ok=True)
    meta, expected = parse_meta(dialogue)
    transcript = os.path.join(work, "transcript.txt")

    server = None
    keep = None
    mode = meta.get("server", "normal")
    host = meta.get("host", "127.0.0.1")
    if mode == "refused":
        # A port that is bound but not listening: every connect is refused.
        keep = socket.socket()
        keep.bind(("127.0.0.1", 0))
        port = keep.getsockname()[1]
    elif mode == "unknown-host":
        host, port = "a" * 64 + ".invalid", 110  # fails locally, no name server asked
    else:
        server = subprocess.Popen([sys.executable, os.path.join(os.path.dirname(__file__), "fakepop3.py"),
                                   dialogue, transcript, "--limit", "40"]
                                  + (["--certs", opts["certs"]] if "certs" in opts else []),
                                  stdout=subprocess.PIPE, text=True)
        port = int(server.stdout.readline().split()[1])

    cmd = [opts["emulator"], opts["cli"]] + meta["args"].split() + ["--host", host, "--port", str(port), "--trace"]
    env = dict(os.environ, VESTREL_PASSWORD=PASSWORD)
    started = time.monotonic()
    try:
        run = subprocess.run(cmd, env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=45)
    finally:
        elapsed = time.monotonic() - started
        if server:
            try:
                server.wait(timeout=5)
            except subprocess.TimeoutExpired:
                server.kill()
                server.wait()
        if keep:
            keep.close()

    failures = []
    out, err = run.stdout, run.stderr.decode("latin-1")
    if run.returncode != int(meta["exit"]):
        failures.append("exit code %d, expected %s" % (run.returncode, meta["exit"]))
    if "stdout-raw" in meta:
        want = fakepop3.unescape(meta["stdout-raw"])
    else:
        want = b"".join(fakepop3.unescape(line) + b"\n" for line in meta["stdout"])
    if out != want:
        failures.append("standard output differs:\n  got  %r\n  want %r" % (out[:400], want[:400]))
    for text in meta["stderr-has"]:
        if text not in err:
            failures.append("standard error lacks %r" % text)
    for text in meta["stderr-lacks"]:
        if text in err:
            failures.append("standard error has %r" % text)
    if PASSWORD in err or PASSWORD.encode() in out:
        failures.append("the password appears in the client's output")
    if "seconds" in meta:
        lo, hi = (float(x) for x in meta["seconds"].split())
        if not lo <= elapsed <= hi:
            failures.append("ran %.2f s, expected %.1f..%.1f s" % (elapsed, lo, hi))
    if server:
        with open(transcript, encoding="ascii") as f:
            got = f.read().splitlines()
        if got != expected:
            failures.append("the server received:\n    %s\n  expected:\n    %s"
                            % ("\n    ".join(got), "\n    ".join(expected)))

    if failures:
        print("FAILED %s (%.2f s)\n- %s" % (name, elapsed, "\n- ".join(failures)))
        print("--- standard error of the client:\n" + err[-3000:])
        return 1
    print("ok %s (%.2f s)" % (name, elapsed))
    return 0


if __name__ == "__main__":
    sys.exit(main())
