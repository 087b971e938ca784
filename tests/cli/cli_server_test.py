#!/usr/bin/env python3
"""Black-box test of vestrel-cli's server subcommands (Windows build, under
Wine) against the scripted fake server of tests/integration: what a server
sends reaches the terminal only escaped, a failure line always says what
happened, and a user name or password holding a line end never reaches the
wire.

    cli_server_test.py --emulator WRAPPER --work DIR CLI
"""
import argparse
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
FAKE = os.path.join(HERE, "..", "integration", "fakepop3.py")

# What a hostile greeting holds: a window title (OSC ... BEL), clear screen,
# DEL, and the C1 control CSI in UTF-8; TAB and Cyrillic in UTF-8 stay.
HOSTILE = r"\x1b]0;owned\x07 \x1b[2J\x7f \xc2\x9b5m\ttab \xd0\x9f"
HOSTILE_SHOWN = b"\\x1b]0;owned\\x07 \\x1b[2J\\x7f \\xc2\\x9b5m\ttab \xd0\x9f"
# Bytes that must never reach the terminal raw (a CR only in the CR LF
# that standard error, a text stream on Windows, ends its lines with).
RAW = [b"\x1b", b"\x07", b"\x7f", b"\xc2\x9b"]

LOGIN = ["expect USER alice", "send +OK", "expect PASS pw", "send +OK"]


def cases():
    """(name, args, password, dialogue lines, exit code, stdout, texts on
    standard error (a tuple: one of them), lines the server must have
    received)."""
    yield ("negative greeting with escapes", ["check"], "pw", ["send -ERR " + HOSTILE], 3, b"",
           [b"Open failed: -ERR " + HOSTILE_SHOWN, b"< -ERR " + HOSTILE_SHOWN], [])
    yield ("negative reply with escapes", ["retr", "1"], "pw",
           ["send +OK " + HOSTILE] + LOGIN + ["expect RETR 1", "send -ERR " + HOSTILE, "expect QUIT", "send +OK"],
           5, b"", [b"RETR failed: -ERR " + HOSTILE_SHOWN, b"< +OK " + HOSTILE_SHOWN],
           ["USER alice", "PASS pw", "RETR 1", "QUIT"])
    # The message itself goes out byte for byte, escapes and all.
    yield ("retr output unchanged", ["retr", "1"], "pw",
           ["send +OK"] + LOGIN + ["expect RETR 1", r"send +OK \x1b[2J", r"send Subject: \x1b]0;x\x07\xc2\x9b\x7f",
                                   "send", r"send body\x00\x1b", "send .", "expect QUIT", "send +OK"],
           0, b"Subject: \x1b]0;x\x07\xc2\x9b\x7f\r\n\r\nbody\x00\x1b\r\n", [b"< +OK \\x1b[2J"],
           ["USER alice", "PASS pw", "RETR 1", "QUIT"])
    yield ("closed in the middle of a body", ["retr", "1"], "pw",
           ["send +OK"] + LOGIN + ["expect RETR 1", "send +OK", "send first line", "close"],
           5, b"", [b"RETR failed: connection closed by the server"], ["USER alice", "PASS pw", "RETR 1"])
    yield ("reset in the middle of a body", ["retr", "1"], "pw",
           ["send +OK"] + LOGIN + ["expect RETR 1", "send +OK", "send first line", "pause 200", "reset"],
           # Winsock reports the reset (10054); Wine on this kind of machine
           # sees a plain end of the stream. Either way the line says so.
           5, b"", [(b"RETR failed: connection reset\n", b"RETR failed: connection closed by the server\n")],
           ["USER alice", "PASS pw", "RETR 1"])
    yield ("closed instead of the reply to USER", ["check"], "pw", ["send +OK", "expect USER alice", "close"],
           4, b"", [b"Login failed: connection closed by the server"], ["USER alice"])
    yield ("empty negative greeting", ["check"], "pw", ["send"], 3, b"",
           [b"Open failed: empty negative reply from the server"], [])
    # A line end in the password or the user name: Login fails before USER,
    # and QUIT follows as after any failed login.
    for name, user, password, why in (
            ("password with CR LF", "alice", "pw\r\nDELE 1", b"Password holds CR, LF or NUL"),
            ("password with LF", "alice", "pw\nDELE 1", b"Password holds CR, LF or NUL"),
            ("user name with CR LF", "alice\r\nDELE 1", "pw", b"User name holds CR, LF or NUL")):
        yield (name, ["check", "--user", user], password, ["send +OK", "expect QUIT", "send +OK"], 4, b"",
               [b"Login failed: -ERR " + why], ["QUIT"])
    # Surrounding line ends are trimmed, as ever.
    yield ("password with a final CR LF", ["check"], "pw\r\n",
           ["send +OK"] + LOGIN + ["expect STAT", "send +OK 0 0", "expect QUIT", "send +OK"], 0, b"", [],
           ["USER alice", "PASS pw", "STAT", "QUIT"])


def run(args, name, argv, password, dialogue, code, stdout, texts, received):
    work = os.path.join(args.work, name.replace(" ", "_"))
    os.makedirs(work, exist_ok=True)
    script = os.path.join(work, "dialogue.txt")
    transcript = os.path.join(work, "transcript.txt")
    with open(script, "w", encoding="latin-1") as f:
        f.write("\n".join(dialogue) + "\n")
    server = subprocess.Popen([sys.executable, FAKE, script, transcript, "--limit", "30"],
                              stdout=subprocess.PIPE, text=True)
    try:
        port = server.stdout.readline().split()[1]
        if "--user" not in argv:
            argv = argv + ["--user", "alice"]
        cmd = [args.emulator, args.cli] + argv + ["--host", "127.0.0.1", "--port", port, "--timeout", "10",
                                                  "--security", "0", "--trace"]
        run = subprocess.run(cmd, env=dict(os.environ, VESTREL_PASSWORD=password), stdin=subprocess.DEVNULL,
                             capture_output=True, timeout=60)
    finally:
        try:
            server.wait(timeout=10)
        except subprocess.TimeoutExpired:
            server.kill()
            server.wait()
    problems = []
    if run.returncode != code:
        problems.append("exit code %d, expected %d" % (run.returncode, code))
    if run.stdout != stdout:
        problems.append("standard output %r, expected %r" % (run.stdout[:200], stdout[:200]))
    err = run.stderr.replace(b"\r\n", b"\n")
    for text in texts:
        if not any(t in err for t in (text if isinstance(text, tuple) else (text,))):
            problems.append("standard error lacks %r" % (text,))
    for raw in RAW + [b"\r"]:
        if raw in run.stderr.replace(b"\r\n", b"\n"):
            problems.append("standard error holds the raw byte(s) %r" % raw)
    with open(transcript, encoding="ascii") as f:
        got = [line for line in f.read().splitlines() if line != "<eof>"]
    if got != received:
        problems.append("the server received %r, expected %r" % (got, received))
    if len(password) > 4 and password.encode() in run.stderr:
        problems.append("the password is on standard error")
    if problems:
        print("FAIL %s:\n  - %s\n  standard error:\n%s" % (name, "\n  - ".join(problems),
                                                         run.stderr.decode("latin-1")[-2000:]))
        return False
    print("ok %s" % name)
    return True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--emulator", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("cli")
    args = parser.parse_args()
    results = [run(args, *case) for case in cases()]
    print("%d of %d cases as expected" % (sum(results), len(results)))
    return 0 if all(results) else 1


if __name__ == "__main__":
    sys.exit(main())
