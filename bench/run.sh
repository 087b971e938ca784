#!/usr/bin/env bash
# Runs every benchmark script bench/*.sh (but this one). Each prints its
# figures as ratios against a peer measured in the same run.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
status=0
for s in "$here"/*.sh; do
  [ "$(basename "$s")" = run.sh ] && continue
  echo "== $(basename "$s" .sh)"
  bash "$s" || status=1
done
exit $status
