"""What the benchmark drivers (bench/*_bench.py) share: their arguments, the
median, vestrel-cli's --timing line, the machine and tools for the report's
first line, the netrc that keeps a password off curl's command line, and the
way to the test fixtures of tests/integration (dovecot.py, tlsca.py)."""

import datetime
import os
import platform
import re
import statistics
import subprocess
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "tests", "integration"))

# vestrel-cli --timing on its standard error.
TIMING = re.compile(rb"session ([0-9.]+) ms, cpu ([0-9.]+) ms")


def arguments(argv):
    """--name value pairs, and whether --quick was given: (opts, quick)."""
    args = list(argv)
    quick = "--quick" in args
    if quick:
        args.remove("--quick")
    return dict(zip((a[2:] for a in args[::2]), args[1::2])), quick


def med(values):
    return statistics.median(values)


def first_line(cmd):
    """The first line a tool prints, such as its version."""
    return subprocess.run(cmd, capture_output=True, text=True).stdout.split("\n")[0].strip()


def measured():
    """When and where: "DATE on HOST, CPU, N cores"."""
    cpu = "unknown"
    try:
        with open("/proc/cpuinfo") as f:
            cpu = next(line.split(":", 1)[1].strip() for line in f if line.startswith("model name"))
    except (OSError, StopIteration):
        pass
    return "%s on %s, %s, %d cores" % (datetime.datetime.now().strftime("%Y-%m-%d %H:%M"), platform.node(), cpu,
                                       os.cpu_count())


def netrc(work, host, st):
    """A netrc file in work with the fixture's user and password for host."""
    path = os.path.join(work, "netrc")
    with open(path, "w") as f:
        f.write("machine %s login %s password %s\n" % (host, st["user"], st["password"]))
    os.chmod(path, 0o600)
    return path


def report(out, lines):
    """Writes the report's lines to out and prints them."""
    with open(out, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    print("\n".join(lines))
