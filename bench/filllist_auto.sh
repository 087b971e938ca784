#!/usr/bin/env bash
# Message list benchmark: FillList and its sort with the automatic character
# set against Win1251 in the same run,
# under Wine (Windows only).
#   bench/filllist_auto.sh [bench_filllist_auto options]
# BENCH_WIN_DIR chooses the build folder (build/win).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
win=${BENCH_WIN_DIR:-$root/build/win}
if [ ! -x "$win/bin/bench_filllist_auto.exe" ]; then
  echo "no $win/bin/bench_filllist_auto.exe: build the win preset first"
  exit 0
fi
"$root/scripts/wine-session.sh" "$win/wineprefix" "$win/bin/wine-keepalive.exe" \
  "$root/cmake/wine-run.sh" "$win/bin/bench_filllist_auto.exe" "$@"
