#!/usr/bin/env python3
"""A Dovecot POP3 server of our own on loopback, for tests and benchmarks.

    dovecot.py start DIR [--port P] [--messages N] [--big-mb M] [--tls CERTDIR] [--spare K]
    dovecot.py stop DIR

start writes its own configuration, a passwd-file user with a fresh random
password and a Maildir of N generated messages (plus, with --big-mb, one more
message of about M megabytes) under DIR, starts "dovecot -F" with that
configuration, waits for its greeting, runs one warm-up session (the first
session moves new mail to cur/ and builds the indexes) and writes DIR/fixture.state
(port, user, password, PID, one per line as key=value) and DIR/files.txt (the
message files in message order). It prints "PORT <n>".
With --tls, the server has the certificate localhost.pem/localhost.key of
CERTDIR (the test authority of tlsca.py): its plain listener offers STLS, and
a second listener speaks POP3 over TLS on the port recorded as pop3s_port.
With --spare, DIR/spare holds K empty files that Dovecot's user owns, writable
by anyone: a test that cannot change owners (one under Wine) delivers mail by
writing one and moving it into Maildir/new (a file of root's would be refused).
stop ends the server by the PID it recorded, and only when that process is
still the Dovecot started with this configuration.

Used as a module: start(dir, ...) returns the state dict, stop(dir) stops it,
message(i) gives the bytes of generated message i, maildir_files(dir) the
stored files in message order. The steps of start (prepare, write_passwd,
store, config, launch, wait_greeting) also make other servers, such as the
sample mailbox of scripts/demo_mailbox.py.

start must run as root: Dovecot's own users read the files (see the modes
below); the steps also work as an ordinary user (root=False).
"""

import grp
import os
import poplib
import pwd
import secrets
import shutil
import signal
import socket
import subprocess
import sys
import time

USER = "vestrel"
NOBODY = 65534
STATE = "fixture.state"


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def message(i):
    """Generated message i (1-based), as stored in the Maildir.

    The set varies what matters to a client: LF and CR LF line ends, lines
    that start with dots (the server stuffs them), an encoded-word subject,
    a folded header line, empty body lines, sizes from a few hundred bytes to
    some kilobytes."""
    eol = "\r\n" if i % 3 == 0 else "\n"
    subject = "=?koi8-r?B?8NLJ18XU?= %d" % i if i % 10 == 0 else "Test message %d" % i
    headers = [
        "Return-Path: <sender%d@example.org>" % i,
        "From: Sender %d <sender%d@example.org>" % (i, i),
        "To: vestrel@example.org",
        "Subject: " + subject,
        "Date: Mon, 1 Jan 2024 10:%02d:%02d +0300" % (i // 60 % 60, i % 60),
        "Message-ID: <msg%d.%d@example.org>" % (i, i * 7919),
        "MIME-Version: 1.0",
        "Content-Type: text/plain;",
        "\tcharset=\"koi8-r\"",
    ]
    body = ["Line %d of message %d." % (k, i) + " x" * (k * i % 37) for k in range(1 + i % 40)]
    if i % 4 == 1:
        body += ["", ".", "..", ".From the dots", "...", "end"]
    text = eol.join(headers) + eol + eol + eol.join(body) + eol
    return text.encode("latin-1")


def big_message(megabytes):
    line = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ" * 2  # 124
    body = []
    size = 0
    n = 0
    while size < megabytes * 1024 * 1024:
        piece = "%08d %s" % (n, line) if n % 100 else "." + line
        body.append(piece)
        size += len(piece) + 2
        n += 1
    head = ("From: big@example.org\r\nTo: vestrel@example.org\r\nSubject: Big\r\n"
            "Message-ID: <big@example.org>\r\n\r\n")
    return (head + "\r\n".join(body) + "\r\n").encode("ascii")


def wire_form(stored):
    """The message as the server sends it in RETR: every line end CR LF."""
    return stored.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")


def maildir_files(d):
    """The message files of the Maildir, in message order."""
    md = os.path.join(d, "Maildir")
    names = []
    for sub in ("cur", "new"):
        for n in os.listdir(os.path.join(md, sub)):
            names.append((n.split(":")[0], os.path.join(md, sub, n)))
    return [p for _, p in sorted(names)]


def read_state(d, state=STATE):
    with open(os.path.join(d, state), encoding="ascii") as f:
        return dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)


def _users(root):
    """Who Dovecot runs as, and the owner of the mail (uid, gid). As root its
    usual users (dovecot, dovenull) and the mail owned by nobody; as an
    ordinary user, that user for everything and nothing chrooted."""
    if root:
        return ("default_internal_user = dovecot\ndefault_login_user = dovenull\nfirst_valid_uid = 500\n",
                "", NOBODY, NOBODY)
    me = pwd.getpwuid(os.getuid()).pw_name
    group = grp.getgrgid(os.getgid()).gr_name
    users = ("default_internal_user = %s\ndefault_internal_group = %s\ndefault_login_user = %s\n"
             "first_valid_uid = %d\nfirst_valid_gid = %d\n" % (me, group, me, os.getuid(), os.getgid()))
    services = """service pop3-login {
  chroot =
}
service auth {
  user = $default_internal_user
}
service auth-worker {
  user = $default_internal_user
}
service anvil {
  chroot =
}
"""
    return users, services, os.getuid(), os.getgid()


def config(d, port, certs=None, pop3s_port=0, root=True, tuned=True):
    """The configuration of a server under d on port. With certs, TLS with
    certs/localhost.pem and .key (STLS on the plain port), and with
    pop3s_port a listener of POP3 over TLS too. tuned: login processes kept
    and started ahead (a session costs less) and RETR sets no flags (the
    stored files keep their names, which tests compare with)."""
    users, services, uid, gid = _users(root)
    ssl = (f"ssl = yes\nssl_cert = <{certs}/localhost.pem\nssl_key = <{certs}/localhost.key\n" if certs else
           "ssl = no\n")
    # Dovecot's built-in POP3S listener is on port 995, which only root may
    # open: it is moved to pop3s_port, or closed (port 0).
    listener = f"""  inet_listener pop3s {{
    address = 127.0.0.1
    port = {pop3s_port if certs else 0}
    ssl = yes
  }}
"""
    login = "  service_count = 0\n  process_min_avail = 4\n" if tuned else ""
    flags = ("  # RETR would set the Seen flag and rename the files that tests compare with.\n"
             "  pop3_no_flag_updates = yes\n" if tuned else "")
    return f"""# A server of its own: nothing here touches the system's Dovecot.
protocols = pop3
listen = 127.0.0.1
base_dir = {d}/run
state_dir = {d}/state
log_path = {d}/log/dovecot.log
info_log_path = {d}/log/info.log
debug_log_path = {d}/log/debug.log
{ssl}disable_plaintext_auth = no
auth_mechanisms = plain login
{users}passdb {{
  driver = passwd-file
  args = scheme=PLAIN username_format=%u {d}/passwd
}}
userdb {{
  driver = static
  args = uid={uid} gid={gid} home={d}/home mail=maildir:{d}/Maildir
}}
service pop3-login {{
  inet_listener pop3 {{
    address = 127.0.0.1
    port = {port}
  }}
{listener}{login}}}
{services}protocol pop3 {{
  mail_max_userip_connections = 100
{flags}}}
"""


def _chown_tree(path, uid, gid):
    os.chown(path, uid, gid)
    for root, dirs, files in os.walk(path):
        for n in dirs + files:
            os.chown(os.path.join(root, n), uid, gid)


def prepare(d, root=True):
    """Empty folders of a server under d. As root, every folder down to the
    Maildir must be traversable by Dovecot's own users."""
    shutil.rmtree(d, ignore_errors=True)
    for sub in ("run", "state", "log", "home", "Maildir/cur", "Maildir/new", "Maildir/tmp"):
        os.makedirs(os.path.join(d, sub), exist_ok=True)
    if not root:
        return
    p = d
    while p != "/":
        if not os.stat(p).st_mode & 0o001:
            if p.startswith(d):
                os.chmod(p, 0o755)
            else:
                raise SystemExit("%s is not traversable by Dovecot's users" % p)
        p = os.path.dirname(p)
    os.chmod(d, 0o755)


def write_passwd(d, user, password, root=True):
    pw = os.path.join(d, "passwd")
    with open(pw, "w", encoding="ascii") as f:
        f.write("%s:{PLAIN}%s::::::\n" % (user, password))
    if root:  # the auth process is not root: it reads the file through the group
        os.chown(pw, 0, grp.getgrnam("dovecot").gr_gid)
        os.chmod(pw, 0o640)
    else:
        os.chmod(pw, 0o600)


def store(d, messages, first, tag, root=True):
    """The messages (bytes) as new mail, file names in message order."""
    new = os.path.join(d, "Maildir", "new")
    for i, data in enumerate(messages, 1):
        with open(os.path.join(new, "%010d.M%dP1.%s" % (first + i, i, tag)), "wb") as f:
            f.write(data)
    if root:  # owned by root, STAT works but TOP answers "-ERR Message 1 expunged"
        _chown_tree(os.path.join(d, "Maildir"), NOBODY, NOBODY)
        _chown_tree(os.path.join(d, "home"), NOBODY, NOBODY)


def launch(d, conf_text):
    """Starts "dovecot -F" with this configuration (written to d/dovecot.conf);
    returns the process and the configuration's path."""
    conf = os.path.join(d, "dovecot.conf")
    with open(conf, "w", encoding="ascii") as f:
        f.write(conf_text)
    log = open(os.path.join(d, "log", "master.out"), "wb")
    proc = subprocess.Popen(["dovecot", "-F", "-c", conf], stdin=subprocess.DEVNULL,
                            stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
    return proc, conf


def alive_ours(pid, conf):
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            return conf.encode() in f.read()
    except OSError:
        return False


def wait_greeting(port, deadline, proc=None):
    """Whether the server greets on port before deadline; with proc, gives
    up at once when that process has ended (it will never greet)."""
    while time.monotonic() < deadline:
        if proc is not None and proc.poll() is not None:
            return False
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1) as s:
                if s.recv(64).startswith(b"+OK"):
                    return True
        except OSError:
            time.sleep(0.05)
    return False


def _wait_tls_greeting(port, certs, deadline, proc):
    import ssl
    ctx = ssl.create_default_context(cafile=os.path.join(certs, "ca.pem"))
    while time.monotonic() < deadline:
        if proc.poll() is not None:
            return False
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1) as raw:
                with ctx.wrap_socket(raw, server_hostname="localhost") as s:
                    if s.recv(64).startswith(b"+OK"):
                        return True
        except OSError:
            time.sleep(0.05)
    return False


def not_started(d, port, proc):
    """The failure text of a server that did not greet: what happened, and
    the end of its logs (its own and what the master wrote before logging)."""
    status = proc.poll()
    head = ("dovecot ended (status %d) before it greeted on port %d" % (status, port) if status is not None else
            "dovecot did not greet on port %d" % port)
    def lines(name):
        try:
            with open(os.path.join(d, "log", name), encoding="utf-8", errors="replace") as f:
                return f.read().splitlines()
        except OSError:
            return []
    logged = lines("dovecot.log")[-20:]
    # The master writes to its standard error too until its log process runs.
    early = [line for line in lines("master.out")[-20:] if not any(line in seen for seen in logged)]
    return "\n".join([head + "; its log (%s/log):" % d] + ["  " + line for line in logged + early])


def spare_files(d, count, root=True):
    """Empty files for later deliveries, owned as the Maildir is."""
    spare = os.path.join(d, "spare")
    os.makedirs(spare, exist_ok=True)
    os.chmod(spare, 0o777)
    for i in range(1, count + 1):
        path = os.path.join(spare, "%04d" % i)
        open(path, "wb").close()
        os.chmod(path, 0o666)
        if root:
            os.chown(path, NOBODY, NOBODY)


def start(d, port=None, messages=100, big_mb=0, certs=None, spare=0):
    d = os.path.abspath(d)
    if os.path.exists(os.path.join(d, STATE)):
        stop(d)
    prepare(d)
    port = port or free_port()
    pop3s_port = free_port() if certs else 0
    password = secrets.token_hex(8)
    write_passwd(d, USER, password)
    count = messages + (1 if big_mb else 0)
    store(d, (message(i) if i <= messages else big_message(big_mb) for i in range(1, count + 1)),
          1000000000, "vestrel")
    if spare:
        spare_files(d, spare)
    proc, conf = launch(d, config(d, port, os.path.abspath(certs) if certs else None, pop3s_port))
    with open(os.path.join(d, STATE), "w", encoding="ascii") as f:
        f.write("port=%d\nuser=%s\npassword=%s\npid=%d\nconf=%s\ncount=%d\n"
                % (port, USER, password, proc.pid, conf, count))
        if certs:
            f.write("pop3s_port=%d\n" % pop3s_port)
    if not wait_greeting(port, time.monotonic() + 15, proc) or \
            (certs and not _wait_tls_greeting(pop3s_port, certs, time.monotonic() + 15, proc)):
        stop(d)
        raise SystemExit(not_started(d, port, proc))
    # The first session moves the mail to cur/ and builds the indexes.
    try:
        c = poplib.POP3("127.0.0.1", port, timeout=60)
        c.user(USER)
        c.pass_(password)
        seen = c.stat()[0]
        c.quit()
        if seen != count:
            raise RuntimeError("dovecot sees %d messages, not %d" % (seen, count))
    except BaseException:
        stop(d)
        raise
    with open(os.path.join(d, "files.txt"), "w", encoding="ascii") as f:
        f.write("".join(p + "\n" for p in maildir_files(d)))
    return read_state(d)


def stop(d, state=STATE):
    """Stops the server that the state file of d names, when that process is
    still the Dovecot of its configuration, and removes the file."""
    d = os.path.abspath(d)
    try:
        st = read_state(d, state)
    except OSError:
        return
    pid = int(st["pid"])
    if alive_ours(pid, st["conf"]):
        os.kill(pid, signal.SIGTERM)
        deadline = time.monotonic() + 10
        while alive_ours(pid, st["conf"]) and time.monotonic() < deadline:
            try:  # reap it when it is our child
                os.waitpid(pid, os.WNOHANG)
            except ChildProcessError:
                pass
            time.sleep(0.05)
        if alive_ours(pid, st["conf"]):
            os.kill(pid, signal.SIGKILL)
    os.remove(os.path.join(d, state))


def main(argv):
    if len(argv) < 2 or argv[0] not in ("start", "stop"):
        raise SystemExit(__doc__)
    if argv[0] == "stop":
        stop(argv[1])
        return 0
    opts = {"--port": 0, "--messages": 100, "--big-mb": 0, "--tls": None, "--spare": 0}
    rest = argv[2:]
    while rest:
        opts[rest[0]] = rest[1] if rest[0] == "--tls" else int(rest[1])
        rest = rest[2:]
    st = start(argv[1], opts["--port"] or None, opts["--messages"], opts["--big-mb"], opts["--tls"],
               opts["--spare"])
    print("PORT %s" % st["port"], flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
