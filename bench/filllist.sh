#!/usr/bin/env bash
# Message list benchmark: FillList and its sort against the list view alone,
# under Wine (Windows only).
#   bench/filllist.sh [bench_filllist options]
# BENCH_WIN_DIR chooses the build folder (build/win).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
win=${BENCH_WIN_DIR:-$root/build/win}
if [ ! -x "$win/bin/bench_filllist.exe" ]; then
  echo "no $win/bin/bench_filllist.exe: build the win preset first"
  exit 0
fi
"$root/scripts/wine-session.sh" "$win/wineprefix" "$win/bin/wine-keepalive.exe" \
  "$root/cmake/wine-run.sh" "$win/bin/bench_filllist.exe" "$@"
