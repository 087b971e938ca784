#!/usr/bin/env bash
# Renders docs/source.png: the source viewer of a KOI8-R message with its
# Base64 body decoded, as the program shows it, captured from the Xvfb
# display of a Wine session and cropped to the viewer. Needs a Windows build
# (win_tests.exe) and imagemagick.
#   scripts/screenshot-source.sh [BUILD_DIR] [OUTPUT] [TEST_EXE]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build/win}")
out=$(realpath -m "${2:-$root/docs/source.png}")
exe=$(realpath -m "${3:-$build/bin/win_tests.exe}")
[ -f "$exe" ] || { echo "no $exe: build the win preset first" >&2; exit 1; }
mkdir -p "$(dirname "$out")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

export VESTREL_SHOT_READY="$work/ready" VESTREL_SHOT_DONE="$work/done" SHOT_OUT="$out"
cd "$work"
"$root/scripts/wine-session.sh" "$build/wineprefix" "$build/bin/wine-keepalive.exe" bash -c '
  "$0" "$1" --gtest_also_run_disabled_tests --gtest_filter="DISABLED_SourceScreenshot.*" >"$VESTREL_SHOT_READY.log" 2>&1 &
  pid=$!
  for _ in $(seq 300); do [ -s "$VESTREL_SHOT_READY" ] && break; sleep 0.1; done
  [ -s "$VESTREL_SHOT_READY" ] || { echo "the viewer did not come up" >&2; cat "$VESTREL_SHOT_READY.log" >&2; kill $pid; exit 1; }
  import -window root -crop "$(cat "$VESTREL_SHOT_READY")" +repage "$SHOT_OUT"
  touch "$VESTREL_SHOT_DONE"
  wait $pid || { cat "$VESTREL_SHOT_READY.log" >&2; exit 1; }
' "$root/cmake/wine-run.sh" "$exe"
echo "wrote $out"
