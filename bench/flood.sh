#!/usr/bin/env bash
# A flooding server against vestrel-cli.exe (under Wine): after the login it
# answers RETR 1 or TOP 1 0 with "+OK" and streams lines as fast as loopback
# carries them, in the clear and over TLS. Prints the time to give up against
# the client's time-out (target: at most the time-out) and the growth of the
# client's private memory against twice the reply's limit (target: below).
# Writes bench/results/flood.md. Starts its own Wine session and certificate
# authority (trusted in that prefix only, taken out again), and stops all of
# it, by PID, however it ends.
#   bench/flood.sh [--quick]      (--quick: one run each, for trying it out)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VESTREL_BENCH_BUILD:-$root/build/win}
cli="$build/bin/vestrel-cli.exe"
trust="$build/bin/trustroot.exe"
for f in "$cli" "$trust"; do
  [ -f "$f" ] || { echo "flood.sh: $f is missing (make win)" >&2; exit 1; }
done

. "$root/bench/session.bash"
bench_session "$build/wineprefix" VESTREL_BENCH_IN_SESSION "$@"
bench_cleanup() {
  [ -f "$work/ca/ca.der" ] && python3 "$root/tests/integration/tlsca.py" untrust "$work/ca" \
    --trust "$root/cmake/wine-run.sh" "$trust" >/dev/null || true
}
bench_work flood

python3 "$root/bench/flood_bench.py" --cli "$cli" --trust "$trust" --emulator "$root/cmake/wine-run.sh" \
  --work "$work" --out "$root/bench/results/flood.md" "$@"
