#!/usr/bin/env python3
"""The sample mailbox of `make demo`: a Dovecot POP3 server of its own on
loopback with a generated Maildir of Russian sample messages.

    demo_mailbox.py start DIR [--tls CERTDIR]
                                  prints PORT, USER and PASSWORD lines
    demo_mailbox.py stop DIR
    demo_mailbox.py regfile DIR KEY M A OUT
        writes a registry file (REGEDIT5, UTF-16) with the demo's server
        settings, the password scrambled as the program stores it
    demo_mailbox.py samples OUT
        writes the messages as OUT/N.eml and what each reads as
        (OUT/expected.txt), for the tests

With --tls the server has the certificate localhost.pem / localhost.key of
CERTDIR (made by tests/integration/tlsca.py) and offers STLS on its port.

The messages: subjects and senders in encoded words of KOI8-R, Windows-1251
and CP866 (B and Q), bodies in quoted-printable and Base64, a few large ones;
then mail as it comes today (UTF-8 words, a raw UTF-8 subject, multipart
with HTML and an attachment, a long folded subject, ISO-8859-5). The demo
shows them with the automatic character set (CharSet 3).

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

# Mail as it comes today, for the automatic character set: UTF-8 encoded
# words (B and Q), a raw UTF-8 subject, multipart/alternative with a base64
# UTF-8 text part and an HTML part, an attachment, a long folded subject,
# and one ISO-8859-5 message. Each: (sender as it reads, subject as it
# reads, first line of the text as it reads, header lines, body).


def b_word(text, charset="utf-8"):
    return "=?%s?B?%s?=" % (charset, base64.b64encode(text.encode(charset)).decode("ascii"))


def q_word(text, charset="UTF-8"):
    data = text.encode(charset)
    return "=?%s?Q?%s?=" % (charset, "".join(
        chr(b) if (0x30 <= b <= 0x39 or 0x41 <= b <= 0x5A or 0x61 <= b <= 0x7A) else
        "_" if b == 0x20 else "=%02X" % b for b in data))


def b64_lines(data):
    b = base64.b64encode(data).decode("ascii")
    return "\r\n".join(b[k:k + 76] for k in range(0, len(b), 76)) + "\r\n"


def modern_samples():
    out = []
    text = "Добрый день!\nОтчёт по проекту готов, жду замечаний.\n"
    out.append(("Анна Ковалёва <anna@example.ru>", "Отчёт по проекту «Вестрел»", "Добрый день!",
                ["From: %s <anna@example.ru>" % b_word("Анна Ковалёва"),
                 "Subject: " + b_word("Отчёт по проекту «Вестрел»"),
                 "Content-Type: text/plain; charset=utf-8", "Content-Transfer-Encoding: base64"],
                b64_lines(text.replace("\n", "\r\n").encode("utf-8"))))
    text = "Подтверждаю встречу в среду в 15:00.\n"
    out.append(("Пётр Зайцев <petr@example.ru>", "Встреча в среду — подтверждаю", text.strip(),
                ["From: %s <petr@example.ru>" % q_word("Пётр Зайцев"),
                 "Subject: Re: " + q_word("Встреча в среду — подтверждаю"),
                 "Content-Type: text/plain; charset=UTF-8", "Content-Transfer-Encoding: quoted-printable"],
                quopri.encodestring(text.replace("\n", "\r\n").encode("utf-8")).decode("ascii")
                .replace("\r\n", "\n").replace("\n", "\r\n")))
    out[-1] = (out[-1][0], "Re: " + out[-1][1]) + out[-1][2:]
    text = "С днём рождения! Всего самого доброго.\n"
    out.append(("Светлана <sveta@example.ru>", "Поздравляю с днём рождения 🎉", text.strip(),
                ["From: Светлана <sveta@example.ru>", "Subject: Поздравляю с днём рождения 🎉",
                 "Content-Type: text/plain; charset=utf-8", "Content-Transfer-Encoding: 8bit"],
                text.replace("\n", "\r\n")))
    plain = "Новая версия вышла.\nЧто нового: автоматический набор символов.\n"
    html = "<html><body><p>Новая версия <b>вышла</b>.</p><p>Что нового: автоматический набор символов.</p></body></html>"
    body = ("This is a multi-part message in MIME format.\r\n"
            "--alt-1\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
            b64_lines(plain.replace("\n", "\r\n").encode("utf-8")) +
            "--alt-1\r\nContent-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" +
            html + "\r\n--alt-1--\r\n")
    out.append(("Команда «Вестрел» <news@example.org>", "Новая версия: что изменилось", "Новая версия вышла.",
                ["From: %s <news@example.org>" % b_word("Команда «Вестрел»"),
                 "Subject: " + b_word("Новая версия: что изменилось"),
                 'Content-Type: multipart/alternative; boundary="alt-1"'], body))
    pdf = b"%PDF-1.4\n% sample attachment of the demo\n" * 40
    body = ("--mix-2\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
            "Договор во вложении.\r\n"
            "--mix-2\r\nContent-Type: application/pdf; name=\"dogovor.pdf\"\r\n"
            "Content-Disposition: attachment;\r\n filename*=utf-8''%D0%94%D0%BE%D0%B3%D0%BE%D0%B2%D0%BE%D1%80.pdf\r\n"
            "Content-Transfer-Encoding: base64\r\n\r\n" + b64_lines(pdf) + "--mix-2--\r\n")
    out.append(("Юрист <law@example.ru>", "Договор (вложение)", "Договор во вложении.",
                ["From: %s <law@example.ru>" % q_word("Юрист"), "Subject: " + q_word("Договор (вложение)"),
                 'Content-Type: multipart/mixed; boundary="mix-2"'], body))
    subject = "Очень длинная тема письма, которая не помещается в одну строку заголовка и потому свёрнута"
    data = subject.encode("utf-8")
    # Encoded words of 30 bytes each: a letter is cut between two of them.
    words = [base64.b64encode(data[k:k + 30]).decode("ascii") for k in range(0, len(data), 30)]
    folded = "\r\n ".join("=?utf-8?B?%s?=" % w for w in words)
    text = "Тема длинная, текст короткий.\n"
    out.append(("Редакция <edit@example.ru>", subject, text.strip(),
                ["From: %s <edit@example.ru>" % b_word("Редакция"), "Subject: " + folded,
                 "Content-Type: text/plain; charset=utf-8", "Content-Transfer-Encoding: base64"],
                b64_lines(text.replace("\n", "\r\n").encode("utf-8"))))
    text = "Письмо в кодировке ISO-8859-5.\n"
    out.append(("Борис Орлов <boris@example.ru>", "Старая кодировка ISO-8859-5", text.strip(),
                ["From: %s <boris@example.ru>" % b_word("Борис Орлов", "iso-8859-5"),
                 "Subject: " + q_word("Старая кодировка ISO-8859-5", "iso-8859-5"),
                 "Content-Type: text/plain; charset=iso-8859-5", "Content-Transfer-Encoding: quoted-printable"],
                quopri.encodestring(text.replace("\n", "\r\n").encode("iso-8859-5")).decode("ascii")
                .replace("\r\n", "\n").replace("\n", "\r\n")))
    return out


def modern_message(i, sample):
    headers, body = sample[3], sample[4]
    day = 1 + i % 28
    head = [headers[0], "To: %s@example.ru" % USER, headers[1],
            "Date: %s, %02d Jun 2026 %02d:%02d:00 +0300" % (DAYS[day % 7], day, 8 + i % 12, (i * 7) % 60),
            "Message-ID: <demo%d.%d@example.ru>" % (i, 4000 + i), "MIME-Version: 1.0"] + headers[2:]
    return ("\r\n".join(head) + "\r\n\r\n" + body).encode("utf-8")


def all_messages():
    msgs = [message(i, sample) for i, sample in enumerate(SAMPLES, 1)]
    msgs += [modern_message(i, sample) for i, sample in enumerate(modern_samples(), len(SAMPLES) + 1)]
    return msgs


def expected():
    """What the list and the viewer read for every message with the
    automatic character set: sender, subject, the text's first line."""
    rows = [("%s <%s>" % (name, addr), subject,
             ('Строка 1 письма "%s".' % subject) if charset != "us-ascii" else "Line 1 of the notes.")
            for name, addr, subject, charset, _, _, _ in SAMPLES]
    rows += [sample[:3] for sample in modern_samples()]
    return rows


def samples(out):
    """Writes every message as N.eml into OUT and what it reads as into
    OUT/expected.txt: one line a message, sender, subject and first text
    line as UTF-8 hexadecimal, separated by spaces."""
    os.makedirs(out, exist_ok=True)
    for i, m in enumerate(all_messages(), 1):
        with open(os.path.join(out, "%d.eml" % i), "wb") as f:
            f.write(m)
    with open(os.path.join(out, "expected.txt"), "w", encoding="ascii") as f:
        for row in expected():
            f.write(" ".join(x.encode("utf-8").hex() for x in row) + "\n")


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


def config(d, port, certs, root):
    """The server's configuration: one plain listener on port (STLS with
    certs) and no other; as root or as the current user."""
    return dovecot.config(d, port, certs, root=root, tuned=False)


def start(d, certs=None):
    d = os.path.abspath(d)
    certs = os.path.abspath(certs) if certs else None
    stop(d)
    root = os.getuid() == 0
    dovecot.prepare(d, root)
    port = dovecot.free_port()
    password = secrets.token_hex(6)
    dovecot.write_passwd(d, USER, password, root)
    dovecot.store(d, all_messages(), 1700000000, "demo", root)
    proc, conf = dovecot.launch(d, config(d, port, certs, root))
    with open(os.path.join(d, STATE), "w", encoding="ascii") as f:
        f.write("port=%d\nuser=%s\npassword=%s\npid=%d\nconf=%s\ntls=%d\n" %
                (port, USER, password, proc.pid, conf, 1 if certs else 0))
    if not dovecot.wait_greeting(port, time.monotonic() + 15, proc):
        stop(d)
        raise SystemExit(dovecot.not_started(d, port, proc))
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
        "Security": "2" if st.get("tls") == "1" else "1", "CharSet": "3",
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
    elif len(argv) == 2 and argv[0] == "samples":
        samples(argv[1])
    else:
        raise SystemExit(__doc__)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
