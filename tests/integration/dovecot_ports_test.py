#!/usr/bin/env python3
"""The Dovecot configurations that the tests and `make demo` generate open
no port below 1024: an ordinary user may not bind one, and as root the
server would take a port that belongs to the system (Dovecot's built-in
listeners are on 110, 995 and others until a configuration moves them).

Each configuration, as root and as an ordinary user would write it, is read
back through `doveconf -a`, which lists Dovecot's defaults with ours, and
every inet listener of a service that the configuration starts (its protocol
empty or among `protocols`) must have port 0 (none) or one of 1024 and above.
"""

import os
import re
import subprocess
import sys
import tempfile
import unittest

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
sys.path.insert(0, os.path.join(here, "..", "..", "scripts"))
import dovecot  # noqa: E402
import demo_mailbox  # noqa: E402


def listeners(conf_text, d):
    """(service, listener, port) of every inet listener that Dovecot would
    open with this configuration."""
    conf = os.path.join(d, "dovecot.conf")
    with open(conf, "w", encoding="ascii") as f:
        f.write(conf_text)
    out = subprocess.run(["doveconf", "-c", conf, "-a"], check=True, capture_output=True, text=True).stdout
    protocols = re.search(r"^protocols = (.*)$", out, re.M).group(1).split()
    found = []
    # Top-level blocks start in column 0 and end with a "}" there.
    for block in re.finditer(r"^service (\S+) \{\n(.*?)^\}", out, re.M | re.S):
        name, body = block.groups()
        protocol = re.search(r"^  protocol = (.*)$", body, re.M).group(1).strip()
        if protocol and protocol not in protocols:
            continue
        for listener in re.finditer(r"^  inet_listener (\S+) \{\n(.*?)^  \}", body, re.M | re.S):
            port = int(re.search(r"^    port = (\d+)$", listener.group(2), re.M).group(1))
            found.append((name, listener.group(1), port))
    return found


class NoPrivilegedPort(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.d = self.tmp.name
        # doveconf reads the certificate files the configuration names.
        self.certs = os.path.join(self.d, "certs")
        os.mkdir(self.certs)
        for name in ("localhost.pem", "localhost.key"):
            with open(os.path.join(self.certs, name), "w", encoding="ascii") as f:
                f.write("-\n")

    def tearDown(self):
        self.tmp.cleanup()

    def test_check_sees_the_built_in_listeners(self):
        # A configuration that moves nothing: the check must report Dovecot's
        # own POP3 and POP3S ports, or it proves nothing about the others.
        plain = "protocols = pop3\nlisten = 127.0.0.1\nssl = no\n"
        self.assertEqual(sorted(listeners(plain, self.d)),
                         [("pop3-login", "pop3", 110), ("pop3-login", "pop3s", 995)])

    def test_generated_configurations(self):
        port, pop3s_port = 40110, 40995
        cases = {
            "demo (STLS)": lambda root: demo_mailbox.config(self.d, port, self.certs, root),
            "demo (plain)": lambda root: demo_mailbox.config(self.d, port, None, root),
            "test server": lambda root: dovecot.config(self.d, port, root=root),
            "test server (POP3S)": lambda root: dovecot.config(self.d, port, self.certs, pop3s_port, root=root),
        }
        for what, make in cases.items():
            for root in (True, False):
                with self.subTest(what, root=root):
                    found = listeners(make(root), self.d)
                    self.assertIn(("pop3-login", "pop3", port), found)
                    if "POP3S" in what:
                        self.assertIn(("pop3-login", "pop3s", pop3s_port), found)
                    privileged = [entry for entry in found if 0 < entry[2] < 1024]
                    self.assertEqual(privileged, [])


if __name__ == "__main__":
    unittest.main()
