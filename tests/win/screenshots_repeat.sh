#!/usr/bin/env bash
# Every picture of scripts/screenshots.sh is the same from run to run: the
# pictures are rendered twice into OUT (never into docs/), each time in a
# Wine session of its own on a prefix of its own, and compared pixel by
# pixel (ImageMagick's absolute error count must be 0).
#   tests/win/screenshots_repeat.sh BUILD_DIR OUT
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath -m "$1")
out=$(realpath -m "$2")
rm -rf "$out/1" "$out/2"
for run in 1 2; do
  "$root/scripts/screenshots.sh" "$build" "$out/$run" "$out/wineprefix" >/dev/null
done
status=0
count=0
for first in "$out"/1/*.png; do
  name=$(basename "$first")
  count=$((count + 1))
  # compare prints the count on standard error and exits 1 when they differ.
  differ=$(compare -metric AE "$first" "$out/2/$name" "$out/diff-$name" 2>&1 >/dev/null) || true
  if [ "$differ" = 0 ]; then
    echo "same: $name"
    rm -f "$out/diff-$name"
  else
    echo "DIFFERENT: $name ($differ pixels; see $out/diff-$name)" >&2
    status=1
  fi
done
[ "$count" -gt 0 ] || { echo "no pictures in $out/1" >&2; exit 1; }
exit $status
