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

if [ -z "${VESTREL_BENCH_IN_SESSION:-}" ]; then
  export VESTREL_BENCH_IN_SESSION=1
  exec "$root/scripts/wine-session.sh" "$build/wineprefix" "$build/bin/wine-keepalive.exe" bash "$0" "$@"
fi

# Dovecot reads the mail as its own users: the folder must be traversable.
work=$(mktemp -d /tmp/vestrel-bench-pop3.XXXXXX)
chmod 755 "$work"
cleanup() {
  for d in "$work"/dovecot-*; do
    [ -d "$d" ] && python3 "$root/tests/integration/dovecot.py" stop "$d" || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

python3 "$root/bench/pop3_bench.py" --cli "$cli" --emulator "$root/cmake/wine-run.sh" \
  --work "$work" --out "$root/bench/results/pop3.md" "$@"
