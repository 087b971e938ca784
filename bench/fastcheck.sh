#!/usr/bin/env bash
# Fast check benchmarks (FastCheck 1: UIDL and pipelining) against Dovecot on
# loopback, each beside peers measured in the same run:
#   - check of 1,000 and of 10,000 messages, every one new: vestrel-cli
#     check --fast (session time) and the main window's first check, against
#     Python poplib one request at a time (target <= 0.5x) and a pipelined
#     client written for the benchmark, run natively (target <= 1.5x);
#   - check of 1,000 messages of which 10 new, through a proxy on loopback
#     that delays each direction by 10 ms (20 ms round trip): the main
#     window's second check (target < 0.5 s);
#   - check of 10,000 messages with nothing new: the main window's processor
#     time with Wine's server's counted (target <= 0.2 s).
# Writes bench/results/fastcheck.md. Starts its own Wine session, Dovecot
# servers and proxy and stops all of them, by PID, however it ends.
#   bench/fastcheck.sh [--quick]      (--quick: fewer runs, for trying it out)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VESTREL_BENCH_BUILD:-$root/build/win}
for exe in bench_fastcheck.exe vestrel-cli.exe; do
  [ -f "$build/bin/$exe" ] || { echo "fastcheck.sh: $build/bin/$exe is missing (make win)" >&2; exit 1; }
done

. "$root/bench/session.bash"
bench_session "$build/wineprefix" VESTREL_BENCH_IN_SESSION "$@"
bench_work fastcheck

python3 "$root/bench/fastcheck_bench.py" --bench "$build/bin/bench_fastcheck.exe" --cli "$build/bin/vestrel-cli.exe" \
  --emulator "$root/cmake/wine-run.sh" --work "$work" --out "${VESTREL_BENCH_OUT:-$root/bench/results/fastcheck.md}" "$@"
