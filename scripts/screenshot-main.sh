#!/usr/bin/env bash
# Renders docs/main.png (the main window with a filled list, KOI8-R chosen)
# and docs/traymenu.png (the tray menu), captured from the Xvfb display of a
# Wine session. Needs a Windows build (form_tests.exe) and imagemagick.
#   scripts/screenshot-main.sh [BUILD_DIR] [OUTPUT_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build/win}")
outdir=$(realpath -m "${2:-$root/docs}")
exe=$build/bin/form_tests.exe
[ -f "$exe" ] || { echo "no $exe: build the win preset first" >&2; exit 1; }
mkdir -p "$outdir"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

export VESTREL_SHOT_READY="$work/ready" VESTREL_SHOT_DONE="$work/done" RUN="$root/cmake/wine-run.sh" EXE="$exe" OUT="$outdir"
"$root/scripts/wine-session.sh" "$build/wineprefix" "$build/bin/wine-keepalive.exe" bash -c '
  shoot() {  # test name, output file
    rm -f "$VESTREL_SHOT_READY" "$VESTREL_SHOT_DONE"
    "$RUN" "$EXE" --gtest_also_run_disabled_tests --gtest_filter="DISABLED_MainScreenshot.$1" >"$VESTREL_SHOT_READY.log" 2>&1 &
    pid=$!
    for _ in $(seq 300); do [ -s "$VESTREL_SHOT_READY" ] && break; sleep 0.1; done
    [ -s "$VESTREL_SHOT_READY" ] || { echo "$1 did not come up" >&2; cat "$VESTREL_SHOT_READY.log" >&2; kill $pid; exit 1; }
    sleep 0.5
    import -window root -crop "$(cat "$VESTREL_SHOT_READY")" +repage "$2"
    touch "$VESTREL_SHOT_DONE"
    wait $pid || { cat "$VESTREL_SHOT_READY.log" >&2; exit 1; }
    echo "wrote $2"
  }
  shoot Window "$OUT/main.png"
  shoot TrayMenu "$OUT/traymenu.png"
'
