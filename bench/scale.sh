#!/usr/bin/env bash
# Scale and fault benchmark of the main window under Wine (bench_scale.exe,
# bench/scale.cpp, driven by bench/scale_bench.py):
#   - a check (CheckMail) of 10,000 and of 50,000 messages on Dovecot, the
#     list's fill and sort, the working set before and after;
#   - a 25 MB message in the source viewer: time to show, working set;
#   - a server that drips one byte every 50 ms: the check completes, or
#     fails at its time-out, with the processor idle;
#   - a server that resets the connection in every state: each ends with
#     the failure status, quickly, and the counts do not grow;
#   - 200 checks in a row against Dovecot: handles, memory, GDI and window
#     counts after a warm-up and after them.
# Writes bench/results/scale.md. Runs in a Wine session and prefix of its own
# (BUILD/scale-wineprefix) and stops every server it starts, by PID, however
# it ends. About 8 minutes; --quick (10,000 messages, fewer rounds) about 2.
#   bench/scale.sh [--quick]
# VESTREL_BENCH_BUILD chooses the Windows build folder (build/win).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VESTREL_BENCH_BUILD:-$root/build/win}
exe="$build/bin/bench_scale.exe"
if [ ! -f "$exe" ]; then
  echo "scale.sh: no $exe: build the win preset first"
  exit 0
fi

. "$root/bench/session.bash"
bench_session "$build/scale-wineprefix" VESTREL_SCALE_IN_SESSION "$@"
bench_work scale

python3 "$root/bench/scale_bench.py" --exe "$exe" --emulator "$root/cmake/wine-run.sh" \
  --work "$work" --out "$root/bench/results/scale.md" "$@"
