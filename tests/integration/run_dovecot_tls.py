#!/usr/bin/env python3
"""vestrel-cli.exe against a Dovecot with TLS (dovecot.py --tls):

    run_dovecot_tls.py --cli EXE --emulator WINE_RUN --dir DIR

- check over POP3 over TLS (--security 3 on the server's TLS port, the host
  given as 127.0.0.1) and over STLS (--security 2 on the plain port, the
  host given as localhost): byte-identical to the plain check, which lists
  every stored message;
- retr of a sample of messages over both: byte-identical to the plain retr
  and to the stored file with the line ends the server sends;
- the trace of the STLS session shows CAPA, STLS and the commands after
  them, never the password.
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


def run(opts, st, port, security, host, *args, trace=False):
    env = dict(os.environ, VESTREL_PASSWORD=st["password"])
    cmd = [opts["emulator"], opts["cli"]] + list(args) + [
        "--host", host, "--port", str(port), "--user", st["user"], "--timeout", "15",
        "--security", str(security)] + (["--trace"] if trace else [])
    return subprocess.run(cmd, env=env, capture_output=True, timeout=100)


def main():
    args = sys.argv[1:]
    opts = dict(zip((a[2:] for a in args[::2]), args[1::2]))
    d = opts["dir"]
    st = dovecot.read_state(d)
    plain, tls = st["port"], st["pop3s_port"]
    files = dovecot.maildir_files(d)

    base = run(opts, st, plain, 0, "127.0.0.1", "check")
    if not check(base.returncode == 0, "plain check exited %d: %r" % (base.returncode, base.stderr[-400:])):
        return report()
    check(base.stdout.count(b"\n") == len(files), "plain check listed %d of %d messages"
          % (base.stdout.count(b"\n"), len(files)))
    variants = [("POP3 over TLS", tls, 3, "127.0.0.1"), ("STLS", plain, 2, "localhost")]
    for name, port, security, host in variants:
        r = run(opts, st, port, security, host, "check")
        check(r.returncode == 0, "%s check exited %d: %r" % (name, r.returncode, r.stderr[-400:]))
        check(r.stdout == base.stdout, "%s check differs from the plain one" % name)

    for n in (1, 2, 3, 5, 10, len(files)):
        want = dovecot.wire_form(open(files[n - 1], "rb").read())
        p = run(opts, st, plain, 0, "127.0.0.1", "retr", str(n))
        check(p.returncode == 0 and p.stdout == want, "plain retr %d differs from the stored file" % n)
        for name, port, security, host in variants:
            r = run(opts, st, port, security, host, "retr", str(n))
            check(r.returncode == 0, "%s retr %d exited %d" % (name, n, r.returncode))
            check(r.stdout == p.stdout, "%s retr %d: %d bytes, not the %d of the plain retr"
                  % (name, n, len(r.stdout), len(p.stdout)))

    r = run(opts, st, plain, 2, "localhost", "retr", "1", trace=True)
    trace = r.stderr.decode("latin-1").splitlines()
    sent = [line for line in trace if line.startswith("> ")]
    check(sent[:5] == ["> CAPA", "> STLS", "> USER " + st["user"], "> PASS", "> RETR 1"],
          "STLS trace sent %r" % sent)
    check(any(line.startswith("< +OK") and "TLS" in line for line in trace),
          "the trace lacks the reply to STLS: %r" % trace[:8])
    check(st["password"].encode() not in r.stderr + r.stdout, "the password shows in the output")

    return report()


def report():
    if failures:
        print("FAILED\n- " + "\n- ".join(failures[:30]))
        return 1
    print("ok: check and retr over POP3 over TLS and STLS match the plain dialogue; STLS trace")
    return 0


if __name__ == "__main__":
    sys.exit(main())
