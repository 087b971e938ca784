#!/usr/bin/env bash
# Renders the pictures under docs/ from the Windows build: each comes from a
# disabled test that shows one window, writes the window's crop geometry to
# $VESTREL_SHOT_READY and waits for $VESTREL_SHOT_DONE. All are captured from
# the Xvfb display of one Wine session. Needs imagemagick.
#   scripts/screenshots.sh [BUILD_DIR] [OUTPUT_DIR] [PREFIX]
# PREFIX is the Wine prefix of the session (default BUILD_DIR/wineprefix,
# the tests' own). With VESTREL_DPI=144 (say) the windows of ours are shown
# in a session of that DPI (default prefix BUILD_DIR/wineprefix-144) and
# saved as NAME-144.png.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build/win}")
outdir=$(realpath -m "${2:-$root/docs}")
default_prefix="$build/wineprefix"
[ "${VESTREL_DPI:-96}" = 96 ] || default_prefix="$build/wineprefix-$VESTREL_DPI"
prefix=$(realpath -m "${3:-$default_prefix}")
for exe in win_tests form_tests; do
  [ -f "$build/bin/$exe.exe" ] || { echo "no $build/bin/$exe.exe: build the win preset first" >&2; exit 1; }
done
mkdir -p "$outdir"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

SUFFIX=""
[ "${VESTREL_DPI:-96}" = 96 ] || SUFFIX="-$VESTREL_DPI"
export VESTREL_SHOT_READY="$work/ready" VESTREL_SHOT_DONE="$work/done" RUN="$root/cmake/wine-run.sh" BIN="$build/bin" OUT="$outdir" SUFFIX
"$root/scripts/wine-session.sh" "$prefix" "$build/bin/wine-keepalive.exe" bash -c '
  shoot() {  # test executable, test name, output file
    rm -f "$VESTREL_SHOT_READY" "$VESTREL_SHOT_DONE"
    "$RUN" "$BIN/$1.exe" --gtest_also_run_disabled_tests --gtest_filter="DISABLED_$2" >"$VESTREL_SHOT_READY.log" 2>&1 &
    pid=$!
    for _ in $(seq 300); do [ -s "$VESTREL_SHOT_READY" ] && break; sleep 0.1; done
    [ -s "$VESTREL_SHOT_READY" ] || { echo "$2 did not come up" >&2; cat "$VESTREL_SHOT_READY.log" >&2; kill $pid; exit 1; }
    sleep 0.5
    import -window root -crop "$(cat "$VESTREL_SHOT_READY")" +repage "$OUT/${3%.png}$SUFFIX.png"
    touch "$VESTREL_SHOT_DONE"
    wait $pid || { cat "$VESTREL_SHOT_READY.log" >&2; exit 1; }
    echo "wrote $OUT/${3%.png}$SUFFIX.png"
  }
  shoot win_tests "OptionsScreenshot.*" options.png
  shoot win_tests "MessageBoxScreenshot.*" msgbox.png
  shoot win_tests "AboutScreenshot.*" about.png
  shoot form_tests "MainScreenshot.Window" main.png
  shoot win_tests "IconGallery.*" icons.png
  [ -n "$SUFFIX" ] && exit 0  # the other pictures at 96 DPI only
  shoot win_tests "SourceScreenshot.*" source.png
  shoot win_tests "PropertiesScreenshot.*" properties.png
  shoot form_tests "MainScreenshot.TrayMenu" traymenu.png
'
