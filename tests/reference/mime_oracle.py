#!/usr/bin/env python3
"""The oracle of the MIME walk's differential test: Python's email package.

Reads the message files named on the command line and prints, for each, one
line per leaf part (depth first): content type, charset, file name (UTF-8)
and the decoded body, each as hexadecimal, separated by spaces; a line
"END" closes each message.
"""
import email
import email.policy
import sys


def hx(b):
    return b.hex() if b else "-"


def main():
    out = sys.stdout
    for path in sys.argv[1:]:
        with open(path, "rb") as f:
            msg = email.message_from_bytes(f.read(), policy=email.policy.compat32)
        for part in msg.walk():
            if part.is_multipart():
                continue
            charset = part.get_param("charset")
            if isinstance(charset, tuple):
                charset = email.utils.collapse_rfc2231_value(charset)
            name = part.get_filename()
            payload = part.get_payload(decode=True) or b""
            out.write(" ".join([hx(part.get_content_type().encode()), hx((charset or "").encode()),
                                hx((name or "").encode("utf-8", "surrogateescape")), hx(payload)]) + "\n")
        out.write("END\n")


main()
