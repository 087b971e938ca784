#!/usr/bin/env bash
# Runs every fuzz target for a bounded time on a copy of its committed seed
# corpus; fails on the first finding.
#   scripts/run-fuzz.sh BIN_DIR SECONDS
set -euo pipefail
bin=$(cd "$1" && pwd) seconds=$2   # the targets run from their own work folders
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
pids=() names=()
for f in "$bin"/fuzz_*; do
  [ -x "$f" ] || continue
  name=${f##*/fuzz_}
  mkdir -p "$work/$name/corpus"
  [ -d "$root/fuzz/corpus/$name" ] && cp -r "$root/fuzz/corpus/$name/." "$work/$name/corpus/"
  ( cd "$work/$name" && "$f" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=0 corpus >log 2>&1 ) &
  pids+=($!) names+=("$name")
done
failed=0
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then
    echo "fuzz ${names[$i]}: no finding in ${seconds}s"
  else
    echo "fuzz ${names[$i]}: FAILED"; tail -n 40 "$work/${names[$i]}/log"; failed=1
  fi
done
exit $failed
