#!/usr/bin/env bash
# TLS benchmark of vestrel-cli.exe (under Wine, the system's Schannel) against
# curl (natively) on the same Dovecot on loopback, in the same run: retr of a
# 20 MB message over POP3 over TLS; target: vestrel-cli's throughput at least
# 1.0x curl's. The plain retr of both is measured beside it.
# Writes bench/results/tls.md. Starts its own Wine session, certificate
# authority (trusted in that prefix only, taken out again) and Dovecot, and
# stops all of it, by PID, however it ends.
#   bench/tls.sh [--quick]      (--quick: fewer runs, for trying it out)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VESTREL_BENCH_BUILD:-$root/build/win}
cli="$build/bin/vestrel-cli.exe"
trust="$build/bin/trustroot.exe"
for f in "$cli" "$trust"; do
  [ -f "$f" ] || { echo "tls.sh: $f is missing (make win)" >&2; exit 1; }
done

. "$root/bench/session.bash"
bench_session "$build/wineprefix" VESTREL_BENCH_IN_SESSION "$@"
# The test authority is taken out of the prefix's root store again.
bench_cleanup() {
  [ -f "$work/ca/ca.der" ] && python3 "$root/tests/integration/tlsca.py" untrust "$work/ca" \
    --trust "$root/cmake/wine-run.sh" "$trust" >/dev/null || true
}
bench_work tls

python3 "$root/bench/tls_bench.py" --cli "$cli" --trust "$trust" --emulator "$root/cmake/wine-run.sh" \
  --work "$work" --out "$root/bench/results/tls.md" "$@"
