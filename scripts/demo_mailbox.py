#!/usr/bin/env python3
"""The sample mailbox of `make demo`: a Dovecot POP3 server of its own on
loopback with a generated Maildir of Russian sample messages.

    demo_mailbox.py start DIR [--tls CERTDIR]
                                  prints PORT, USER and PASSWORD lines
    demo_mailbox.py stop DIR
    demo_mailbox.py regfile DIR KEY M A OUT
        writes a registry file (REGEDIT5, UTF-16) with the demo's server
        settings, the password scrambled as the program stores it

With --tls the server has the certificate localhost.pem / localhost.key of
CERTDIR (made by tests/integration/tlsca.py) and offers STLS on its port.

The messages: subjects and senders in encoded words of KOI8-R, Windows-1251
and CP866 (B and Q), bodies in quoted-printable and Base64, a few large ones.

As root, Dovecot runs with its usual users (dovecot, dovenull) and the mail
owned by nobody; as an ordinary user, Dovecot's internal and login users are
the current user and nothing is chrooted.
"""

import base64
import os
import poplib
import quopri
import secrets
import ssl
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "integration"))
import dovecot  # noqa: E402  (the server's folders, configuration, start and stop)

USER = "demo"
STATE = "demo.state"

SAMPLES = [
    # (sender name, address, subject, charset, header encoding, body encoding, body lines)
    ("Иван Петров", "ivan@example.ru", "Отчёт за квартал", "koi8-r", "B", "qp", 12),
    ("Мария Сидорова", "maria@example.ru", "Приглашение на встречу", "windows-1251", "Q", "base64", 8),
    ("Алексей Смирнов", "alex@example.ru", "Старая программа для DOS", "cp866", "B", "qp", 20),
    ("Ольга Кузнецова", "olga@example.ru", "Фотографии с отпуска", "koi8-r", "B", "base64", 20000),
    ("Служба поддержки", "support@example.ru", "Ваша заявка №4512 принята", "windows-1251", "B", "qp", 6),
    ("Дмитрий Волков", "dima@example.ru", "Re: Обед в пятницу?", "koi8-r", "Q", "qp", 4),
    ("Бухгалтерия", "buh@example.ru", "Счёт на оплату", "cp866", "Q", "base64", 15),
    ("Рассылка новостей", "news@example.ru", "Новости недели: большой выпуск", "windows-1251", "B", "base64", 30000),
    ("Екатерина Морозова", "kate@example.ru", "Проект договора", "koi8-r", "B", "qp", 30),
    ("Сергей Новиков", "sergey@example.ru", "Привет из Новосибирска", "cp866", "B", "qp", 10),
    ("Anna Smith", "anna@example.com", "Meeting notes", "us-ascii", None, "qp", 9),
    ("Николай Соколов", "nik@example.ru", "Архив писем (большой)", "windows-1251", "Q", "base64", 60000),
]

DAYS = ["Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"]


def encoded_word(text, charset, kind):
    data = text.encode(charset)
    if kind is None:
        return text
    if kind == "B":
        return "=?%s?B?%s?=" % (charset, base64.b64encode(data).decode("ascii"))
    q = "".join(chr(b) if (0x30 <= b <= 0x39 or 0x41 <= b <= 0x5A or 0x61 <= b <= 0x7A) else
                "_" if b == 0x20 else "=%02X" % b for b in data)
    return "=?%s?Q?%s?=" % (charset, q)


def message(i, sample):
    name, addr, subject, charset, hkind, bkind, lines = sample
    body_text = "\n".join('Строка %d письма "%s".' % (k + 1, subject) for k in range(lines)) + "\n"
    if charset == "us-ascii":
        body_text = "\n".join("Line %d of the notes." % (k + 1) for k in range(lines)) + "\n"
    raw = body_text.replace("\n", "\r\n").encode(charset)
    if bkind == "qp":
        body = quopri.encodestring(raw).decode("ascii").replace("\r\n", "\n").replace("\n", "\r\n")
        cte = "quoted-printable"
    else:
        b = base64.b64encode(raw).decode("ascii")
        body = "\r\n".join(b[k:k + 76] for k in range(0, len(b), 76)) + "\r\n"
        cte = "base64"
    day = 1 + i
    head = [
        "From: %s <%s>" % (encoded_word(name, charset, hkind) if hkind else name, addr),
        "To: %s@example.ru" % USER,
        "Subject: " + encoded_word(subject, charset, hkind),
        "Date: %s, %02d Jun 2026 %02d:%02d:00 +0300" % (DAYS[day % 7], day, 8 + i, (i * 7) % 60),
        "Message-ID: <demo%d.%d@example.ru>" % (i, 4000 + i),
        "MIME-Version: 1.0",
        "Content-Type: text/plain; charset=\"%s\"" % charset,
        "Content-Transfer-Encoding: " + cte,
    ]
    return ("\r\n".join(head) + "\r\n\r\n" + body).encode("ascii")


def start(d, certs=None):
    d = os.path.abspath(d)
    certs = os.path.abspath(certs) if certs else None
    stop(d)
    root = os.getuid() == 0
    dovecot.prepare(d, root)
    port = dovecot.free_port()
    password = secrets.token_hex(6)
    dovecot.write_passwd(d, USER, password, root)
    dovecot.store(d, (message(i, sample) for i, sample in enumerate(SAMPLES, 1)), 1700000000, "demo", root)
    proc, conf = dovecot.launch(d, dovecot.config(d, port, certs, root=root, tuned=False))
    with open(os.path.join(d, STATE), "w", encoding="ascii") as f:
        f.write("port=%d\nuser=%s\npassword=%s\npid=%d\nconf=%s\ntls=%d\n" %
                (port, USER, password, proc.pid, conf, 1 if certs else 0))
    if not dovecot.wait_greeting(port, time.monotonic() + 15):
        stop(d)
        raise SystemExit("dovecot did not greet on port %d; see %s/log" % (port, d))
    if certs:
        try:
            check_stls(port, certs)
        except (OSError, poplib.error_proto) as e:
            stop(d)
            raise SystemExit("STLS with the demo's certificate failed on port %d: %s; see %s/log" % (port, e, d))
    print("PORT %d\nUSER %s\nPASSWORD %s" % (port, USER, password), flush=True)


def check_stls(port, certs):
    """STLS on the server, its certificate checked against the authority of
    CERTDIR and the address the program is given."""
    ctx = ssl.create_default_context(cafile=os.path.join(certs, "ca.pem"))
    p = poplib.POP3("127.0.0.1", port, timeout=10)
    try:
        p.stls(context=ctx)
    finally:
        p.quit()


def read_state(d):
    return dovecot.read_state(d, STATE)


def stop(d):
    dovecot.stop(d, STATE)


def scramble(text, key, m, a):
    """The program's password scrambler (src/settings/EncryptIt.cpp)."""
    out = bytearray()
    k = key
    for b in text:
        o = b ^ (k >> 8)
        out.append(o)
        k = ((o + k) * m + a) & 0xFFFF
    return bytes(out)


def to_registry_text(data):
    """Bytes of code page 1251 as the program writes them through the wide
    registry interface (0x98 is U+0098, a zero byte U+E000)."""
    chars = []
    for b in data:
        if b == 0:
            chars.append("\ue000")
        elif b == 0x98:
            chars.append("\u0098")
        else:
            chars.append(bytes([b]).decode("cp1251"))
    return "".join(chars)


def regfile(d, key, m, a, out):
    st = read_state(d)
    scrambled = to_registry_text(scramble(st["password"].encode("ascii"), int(key), int(m), int(a)))
    esc = lambda s: s.replace("\\", "\\\\").replace('"', '\\"')
    values = {
        "Host": "127.0.0.1", "Port": st["port"], "UserName": st["user"], "Password": scrambled,
        "Checking": "1", "CheckInterval": "5", "CheckOnStartup": "1", "TimeOut": "30",
        "MessageBox": "1", "MessageBeep": "1", "ShowReader": "0", "MailReader": "", "Visible": "1",
        # STLS required when the server has the certificate.
        "Security": "2" if st.get("tls") == "1" else "1", "CharSet": "2",
        # The fast check (UIDL and pipelining): the demo's server offers both.
        "FastCheck": "1",
    }
    # The scrambled password may hold any character, line ends included,
    # which a quoted value cannot carry: it goes as the string's UTF-16
    # bytes (a REG_SZ all the same).
    def entry(k, v):
        if k == "Password":
            return '"%s"=hex(1):%s' % (k, ",".join("%02x" % b for b in (v + "\0").encode("utf-16-le")))
        return '"%s"="%s"' % (k, esc(v))
    lines = ["Windows Registry Editor Version 5.00", "", "[HKEY_CURRENT_USER\\Software\\Vestrel\\1.0]"]
    lines += [entry(k, v) for k, v in values.items()]
    with open(out, "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode("utf-16"))


def main(argv):
    if len(argv) == 2 and argv[0] == "start":
        start(argv[1])
    elif len(argv) == 4 and argv[0] == "start" and argv[2] == "--tls":
        start(argv[1], argv[3])
    elif len(argv) >= 2 and argv[0] == "stop":
        stop(argv[1])
    elif len(argv) == 6 and argv[0] == "regfile":
        regfile(*argv[1:])
    else:
        raise SystemExit(__doc__)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
