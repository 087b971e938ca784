#!/usr/bin/env python3
"""vestrel-cli.exe against the Dovecot fixtures (dovecot.py):

    run_dovecot.py --cli EXE --emulator WINE_RUN --read DIR --dele DIR

- check of the read fixture's messages: one line per message with the size
  the server lists and the decoded Message-ID and Subject of the stored file
  (the same with --fast, whose trace shows UIDL and no LIST n);
- retr of a sample of messages (LF and CR LF files, dot-stuffed lines, an
  encoded subject): byte-identical to the stored file with the line ends the
  server sends; retr of a number beyond the count fails with 5;
- a wrong password fails with 4;
- dele of a message on the second fixture, then QUIT: the file is gone from
  the Maildir and a new check no longer lists it.
"""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dovecot  # noqa: E402

failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
    return cond


def run(opts, fixture, *args, password=None):
    st = dovecot.read_state(fixture)
    env = dict(os.environ, VESTREL_PASSWORD=password if password is not None else st["password"])
    cmd = [opts["emulator"], opts["cli"]] + list(args) + [
        "--host", "127.0.0.1", "--port", st["port"], "--user", st["user"], "--timeout", "15"]
    return subprocess.run(cmd, env=env, capture_output=True, timeout=100)


def header_value(stored, name):
    """The first field of that name in the stored header block, unfolded."""
    head = dovecot.wire_form(stored).split(b"\r\n\r\n", 1)[0].split(b"\r\n")
    for i, line in enumerate(head):
        if line.lower().startswith(name.lower() + b":"):
            value = line[len(name) + 1:]
            for cont in head[i + 1:]:
                if cont[:1] not in (b" ", b"\t"):
                    break
                value += b"\r\n" + cont
            return value.strip(b" ")
    return b""


def expected_line(i, stored):
    subject = header_value(stored, b"Subject")
    if subject.startswith(b"=?koi8-r?B?8NLJ18XU?="):
        subject = bytes.fromhex("F0D2C9D7C5D4") + subject[len(b"=?koi8-r?B?8NLJ18XU?="):]
    clean = lambda v: v.replace(b"\t", b" ").replace(b"\r", b" ").replace(b"\n", b" ")
    return b"%d\t%d\t%s\t%s" % (i, len(dovecot.wire_form(stored)),
                                clean(header_value(stored, b"Message-ID")), clean(subject))


def main():
    args = sys.argv[1:]
    opts = dict(zip((a[2:] for a in args[::2]), args[1::2]))
    read, dele = opts["read"], opts["dele"]

    files = dovecot.maildir_files(read)
    r = run(opts, read, "check", "--timing")
    if check(r.returncode == 0, "check exited %d: %s" % (r.returncode, r.stderr[-500:])):
        lines = r.stdout.split(b"\n")
        check(lines[-1] == b"", "check output does not end with a line end")
        lines = lines[:-1]
        check(len(lines) == len(files), "check listed %d messages, not %d" % (len(lines), len(files)))
        for i, (got, path) in enumerate(zip(lines, files), 1):
            want = expected_line(i, open(path, "rb").read())
            check(got == want, "check line %d: %r, expected %r" % (i, got, want))
        check(b"session" in r.stderr, "no session time with --timing: %r" % r.stderr[-300:])
        # The fast check lists the same, pipelined.
        fast = run(opts, read, "check", "--fast", "--trace")
        check(fast.returncode == 0 and fast.stdout == r.stdout,
              "check --fast: exit %d, output differs: %s" % (fast.returncode, fast.stderr[-300:]))
        check(b"> UIDL" in fast.stderr and b"> TOP 1 0" in fast.stderr and b"> LIST 1" not in fast.stderr,
              "check --fast did not list with UIDL and LIST: %r" % fast.stderr[:300])

    for n in (1, 2, 3, 5, 10, 33, 40, len(files)):
        r = run(opts, read, "retr", str(n))
        want = dovecot.wire_form(open(files[n - 1], "rb").read())
        check(r.returncode == 0, "retr %d exited %d" % (n, r.returncode))
        check(r.stdout == want, "retr %d: %d bytes differ from the %d of %s"
              % (n, len(r.stdout), len(want), files[n - 1]))
    r = run(opts, read, "retr", str(len(files) + 1))
    check(r.returncode == 5 and r.stdout == b"", "retr beyond the count: exit %d, %d bytes"
          % (r.returncode, len(r.stdout)))
    r = run(opts, read, "check", password="wrong")
    check(r.returncode == 4 and r.stdout == b"", "wrong password: exit %d" % r.returncode)

    before = dovecot.maildir_files(dele)
    victim = before[4]
    r = run(opts, dele, "dele", "5")
    check(r.returncode == 0, "dele 5 exited %d: %s" % (r.returncode, r.stderr[-500:]))
    after = dovecot.maildir_files(dele)
    check(len(after) == len(before) - 1 and not os.path.exists(victim),
          "after dele 5 and QUIT the Maildir holds %d files (before %d); %s %s"
          % (len(after), len(before), victim, "still there" if os.path.exists(victim) else "gone"))
    r = run(opts, dele, "check")
    gone = header_value(open(before[4], "rb").read() if os.path.exists(victim) else dovecot.message(5),
                        b"Message-ID")
    check(r.returncode == 0 and r.stdout.count(b"\n") == len(before) - 1 and gone not in r.stdout,
          "the check after dele still lists message 5 or fails (exit %d)" % r.returncode)

    if failures:
        print("FAILED\n- " + "\n- ".join(failures[:30]))
        return 1
    print("ok: check of %d messages, %d retr, wrong password, dele" % (len(files), 9))
    return 0


if __name__ == "__main__":
    sys.exit(main())
