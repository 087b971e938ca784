#!/usr/bin/env python3
"""A certificate authority of the tests, made with openssl at test time.

    tlsca.py make DIR [--trust EMULATOR TRUSTROOT_EXE]
    tlsca.py untrust DIR --trust EMULATOR TRUSTROOT_EXE

Writes into DIR (made afresh):
    ca.pem, ca.der        the test root "Vestrel Test CA <random>" (the tests
                          trust it in their Wine prefix, nowhere else; the
                          random word keeps it apart from the roots of
                          earlier runs)
    NAME.pem, NAME.key    a server certificate (with the chain the server
                          sends, leaf first) and its key, for each NAME:
      localhost   for localhost and 127.0.0.1, signed by the test root
      other       for other.example only, signed by the test root
      expired     for localhost and 127.0.0.1, signed by the test root,
                  valid in 2020 only
      selfsigned  for localhost and 127.0.0.1, signed by itself
      partial     for localhost and 127.0.0.1, signed by an intermediate that
                  the server sends too, whose own root nobody trusts or has
      nochain     for localhost and 127.0.0.1, signed by an intermediate of
                  the test root that the server does not send
With --trust, make also puts ca.der into the root store of the Wine prefix
in WINEPREFIX (through trustroot.exe under EMULATOR); untrust takes it out.
Used as a module: make(dir) does the same and returns dir.
"""

import os
import secrets
import shutil
import subprocess
import sys

ROOT_NAME = "Vestrel Test CA"
SAN = "DNS:localhost,IP:127.0.0.1"


def _openssl(*args, cwd):
    subprocess.run(["openssl"] + list(args), cwd=cwd, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def _write(path, text):
    with open(path, "w", encoding="ascii") as f:
        f.write(text)


def _ext(d, name, san=None, ca=False):
    lines = ["[v3]"]
    if ca:
        lines += ["basicConstraints = critical,CA:TRUE", "keyUsage = critical,keyCertSign,cRLSign"]
    else:
        lines += ["basicConstraints = CA:FALSE", "keyUsage = critical,digitalSignature,keyEncipherment",
                  "extendedKeyUsage = serverAuth", "subjectAltName = " + san]
    lines += ["subjectKeyIdentifier = hash", "authorityKeyIdentifier = keyid"]
    path = os.path.join(d, name + ".ext")
    _write(path, "\n".join(lines) + "\n")
    return path


def _key(d, name):
    # RSA, not P-256 ECDSA: Wine 8's certificate check refuses a valid ECDSA
    # signature whose r or s is shorter than 32 bytes (about one in 128), so
    # now and then a run's certificates would be refused. An RSA signature
    # always has the key's full width.
    _openssl("genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048",
             "-out", name + ".key", cwd=d)


def _root(d, name, cn):
    _key(d, name)
    ext = _ext(d, name, ca=True)
    _openssl("req", "-new", "-x509", "-key", name + ".key", "-subj", "/CN=" + cn, "-days", "3650",
             "-sha256", "-extensions", "v3", "-config", ext, "-out", name + ".crt", cwd=d)


def _sign(d, name, cn, issuer, san=SAN, ca=False, dates=None):
    """A certificate for NAME signed by ISSUER; dates: (start, end) in
    openssl's YYYYMMDDHHMMSSZ form, for a validity in the past."""
    _key(d, name)
    _openssl("req", "-new", "-key", name + ".key", "-subj", "/CN=" + cn, "-out", name + ".csr", cwd=d)
    ext = _ext(d, name, san=san, ca=ca)
    if dates is None:
        _openssl("x509", "-req", "-in", name + ".csr", "-CA", issuer + ".crt", "-CAkey", issuer + ".key",
                 "-CAcreateserial", "-days", "30", "-sha256", "-extfile", ext, "-extensions", "v3",
                 "-out", name + ".crt", cwd=d)
        return
    # "openssl x509" cannot put a certificate's validity in the past; the ca
    # command can, with a database of its own.
    db = os.path.join(d, "db-" + name)
    os.makedirs(db)
    _write(os.path.join(db, "index.txt"), "")
    _write(os.path.join(db, "serial"), "1000\n")
    conf = os.path.join(d, name + ".cnf")
    with open(ext, encoding="ascii") as f:
        extensions = f.read()
    _write(conf, f"""[ca]
default_ca = test
[test]
dir = {db}
database = {db}/index.txt
serial = {db}/serial
new_certs_dir = {db}
certificate = {d}/{issuer}.crt
private_key = {d}/{issuer}.key
default_md = sha256
policy = any
unique_subject = no
copy_extensions = none
[any]
commonName = supplied
{extensions}""")
    _openssl("ca", "-batch", "-config", conf, "-extensions", "v3", "-in", name + ".csr",
             "-startdate", dates[0], "-enddate", dates[1], "-notext", "-out", name + ".crt", cwd=d)


def _chain(d, name, *parts):
    text = ""
    for p in parts:
        with open(os.path.join(d, p + ".crt"), encoding="ascii") as f:
            text += f.read()
    _write(os.path.join(d, name + ".pem"), text)


def make(d):
    d = os.path.abspath(d)
    shutil.rmtree(d, ignore_errors=True)
    os.makedirs(d)
    _root(d, "ca", "%s %s" % (ROOT_NAME, secrets.token_hex(4)))
    shutil.copy(os.path.join(d, "ca.crt"), os.path.join(d, "ca.pem"))
    _openssl("x509", "-in", "ca.crt", "-outform", "DER", "-out", "ca.der", cwd=d)

    _sign(d, "localhost", "localhost", "ca")
    _chain(d, "localhost", "localhost")
    _sign(d, "other", "other.example", "ca", san="DNS:other.example")
    _chain(d, "other", "other")
    _sign(d, "expired", "localhost", "ca", dates=("20200101000000Z", "20200201000000Z"))
    _chain(d, "expired", "expired")
    _key(d, "selfsigned")
    ext = _ext(d, "selfsigned", san=SAN)
    _openssl("req", "-new", "-x509", "-key", "selfsigned.key", "-subj", "/CN=localhost", "-days", "30",
             "-sha256", "-extensions", "v3", "-config", ext, "-out", "selfsigned.crt", cwd=d)
    _chain(d, "selfsigned", "selfsigned")
    # A chain whose top nobody has: the intermediate is sent, its root is not
    # trusted and not even sent.
    _root(d, "stranger", "Vestrel Stranger Root")
    _sign(d, "partial-ca", "Vestrel Stranger Intermediate", "stranger", ca=True)
    _sign(d, "partial", "localhost", "partial-ca")
    _chain(d, "partial", "partial", "partial-ca")
    # An intermediate of the trusted root that the server leaves out.
    _sign(d, "nochain-ca", "Vestrel Test Intermediate", "ca", ca=True)
    _sign(d, "nochain", "localhost", "nochain-ca")
    _chain(d, "nochain", "nochain")
    os.chmod(d, 0o755)
    for n in os.listdir(d):
        p = os.path.join(d, n)
        if os.path.isfile(p):
            os.chmod(p, 0o644)
    return d


def _trustroot(action, d, emulator, exe):
    der = "Z:" + os.path.join(os.path.abspath(d), "ca.der").replace("/", "\\")
    r = subprocess.run([emulator, exe, action, der], capture_output=True, text=True, timeout=120)
    if r.returncode != 0:
        raise SystemExit("trustroot %s failed (%d): %s%s" % (action, r.returncode, r.stdout, r.stderr))
    print(r.stdout.strip())


def main(argv):
    if len(argv) not in (2, 5) or argv[0] not in ("make", "untrust") or \
            (len(argv) == 5 and argv[2] != "--trust") or (argv[0] == "untrust" and len(argv) != 5):
        raise SystemExit(__doc__)
    if argv[0] == "make":
        make(argv[1])
        if len(argv) == 5:
            _trustroot("add", argv[1], argv[3], argv[4])
    elif os.path.exists(os.path.join(argv[1], "ca.der")):
        _trustroot("remove", argv[1], argv[3], argv[4])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
