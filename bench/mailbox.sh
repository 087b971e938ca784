#!/usr/bin/env bash
# Mailbox benchmark: the indexed TMailBox against the search from position
# 0, natively and, when the Windows build is there, under Wine.
#   bench/mailbox.sh [bench_mailbox options]
# BENCH_NATIVE_DIR and BENCH_WIN_DIR choose the build folders (build/native,
# build/win).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
native=${BENCH_NATIVE_DIR:-$root/build/native}
win=${BENCH_WIN_DIR:-$root/build/win}
status=0
echo "-- native ($native)"
"$native/bin/bench_mailbox" "$@" || status=1
if [ -x "$win/bin/bench_mailbox.exe" ]; then
  echo "-- Windows build under Wine ($win)"
  "$root/scripts/wine-session.sh" "$win/wineprefix" "$win/bin/wine-keepalive.exe" \
    "$root/cmake/wine-run.sh" "$win/bin/bench_mailbox.exe" "$@" || status=1
fi
exit $status
