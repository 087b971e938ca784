#!/usr/bin/env bash
# POP3 benchmarks of vestrel-cli.exe (under Wine) against Dovecot on loopback,
# each beside a peer measured in the same run:
#   - check of 1,000 and of 10,000 messages: session time (from the start of
#     Open to the reply to QUIT, inside the client) against bench/poplib_check.py
#     sending the same commands one at a time; target ratio <= 1.0;
#   - retr of a 20 MB message: throughput against curl pop3://; target >= 1.0;
#   - a server that accepts and never answers, --timeout 5: the process's
#     processor time during the wait; target <= 2% of the wall time.
# The whole-process time (Wine's start included) is reported beside each.
# Writes bench/results/pop3.md. Starts its own Wine session and Dovecot
# servers and stops all of them, by PID, however it ends.
#   bench/pop3.sh [--quick]      (--quick: fewer runs, for trying it out)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VESTREL_BENCH_BUILD:-$root/build/win}
cli="$build/bin/vestrel-cli.exe"
[ -f "$cli" ] || { echo "pop3.sh: $cli is missing (make win)" >&2; exit 1; }

. "$root/bench/session.bash"
bench_session "$build/wineprefix" VESTREL_BENCH_IN_SESSION "$@"
bench_work pop3

python3 "$root/bench/pop3_bench.py" --cli "$cli" --emulator "$root/cmake/wine-run.sh" \
  --work "$work" --out "$root/bench/results/pop3.md" "$@"
