#!/usr/bin/env bash
# Mail check benchmark: the main window's CheckMail (window shown, list
# filled) over 10,000 messages of a Dovecot on loopback, against
# vestrel-cli's check session and Python poplib on the same mailbox in the
# same run; targets: time <= 1.2x vestrel-cli, processor time <= 1.0x
# poplib, working-set growth <= 3x the header blocks held. Writes
# bench/results/check.md. Starts its own Wine session and Dovecot and stops
# them, by PID, however it ends.
#   bench/check.sh [--messages N] [--runs R]
# VESTREL_BENCH_BUILD chooses the Windows build folder (build/win).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VESTREL_BENCH_BUILD:-$root/build/win}
for exe in bench_check.exe vestrel-cli.exe; do
  [ -f "$build/bin/$exe" ] || { echo "check.sh: $build/bin/$exe is missing (make win)" >&2; exit 1; }
done

. "$root/bench/session.bash"
bench_session "$build/wineprefix" VESTREL_BENCH_IN_SESSION "$@"
bench_work check

python3 "$root/bench/check_bench.py" --bench "$build/bin/bench_check.exe" --cli "$build/bin/vestrel-cli.exe" \
  --emulator "$root/cmake/wine-run.sh" --work "$work" --out "${VESTREL_BENCH_OUT:-$root/bench/results/check.md}" "$@"
