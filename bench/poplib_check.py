#!/usr/bin/env python3
"""The peer of "vestrel-cli check" in bench/pop3.sh: a small Python poplib
client that sends the identical command sequence, one request at a time
(USER, PASS, STAT, then TOP n 0 and LIST n for each message, QUIT).

    poplib_check.py HOST PORT USER        (password from VESTREL_PASSWORD)

Prints "session-ms: T messages: N", where T runs from the start of the
connect to the reply to QUIT.
"""

import os
import poplib
import sys
import time


def check(host, port, user, password):
    start = time.perf_counter()
    client = poplib.POP3(host, port, timeout=60)
    client.user(user)
    client.pass_(password)
    count, _ = client.stat()
    for n in range(1, count + 1):
        client.top(n, 0)
        client.list(n)
    client.quit()
    return (time.perf_counter() - start) * 1000.0, count


def main():
    if len(sys.argv) != 4 or "VESTREL_PASSWORD" not in os.environ:
        raise SystemExit(__doc__)
    ms, count = check(sys.argv[1], int(sys.argv[2]), sys.argv[3], os.environ["VESTREL_PASSWORD"])
    print("session-ms: %.3f messages: %d" % (ms, count))


if __name__ == "__main__":
    main()
