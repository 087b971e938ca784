#!/usr/bin/env bash
# Fails on any finding of the formatter or of the static analysis:
# clang-format (.clang-format) over every C++ file under src/, then clang-tidy
# (.clang-tidy) over the portable core, that is every file under src/ that
# the native build compiles (its compile_commands.json), in parallel.
#   scripts/check-style.sh [NATIVE_BUILD_DIR]     (default build/native)
# TIDY_JOBS sets the number of clang-tidy processes (default: the CPUs).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/native}" && pwd)
cd "$root"

mapfile -d '' files < <(find src \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
[ ${#files[@]} -gt 0 ] || { echo "check-style: no sources under src/"; exit 1; }
if ! clang-format --dry-run -Werror "${files[@]}"; then
  echo "clang-format: the files above are not as .clang-format has them (make format rewrites them)"
  exit 1
fi
echo "clang-format: ${#files[@]} files under src/ as .clang-format has them"

# A finding is silenced only for named checks, with the reason on the same
# line: "NOLINTNEXTLINE(check): why".
if grep -rnE 'NOLINT' src | grep -vE 'NOLINT(NEXTLINE|BEGIN)?\([^)]+\): *[^ ]|NOLINTEND\([^)]+\)'; then
  echo "clang-tidy: a NOLINT above names no check or gives no reason"
  exit 1
fi

db="$build/compile_commands.json"
[ -f "$db" ] || { echo "check-style: no $db (configure the native build first)"; exit 1; }
core=$(python3 -c 'import json, sys
print(len({e["file"] for e in json.load(open(sys.argv[1])) if e["file"].startswith(sys.argv[2])}))' "$db" "$root/src/")
[ "$core" -gt 0 ] || { echo "check-style: no file under src/ in $db"; exit 1; }
# run-clang-tidy picks the files by a regular expression of their paths.
pattern=$(python3 -c 'import re, sys; print("^" + re.escape(sys.argv[1]))' "$root/src/")
log=$(mktemp); trap 'rm -f "$log"' EXIT
if run-clang-tidy -quiet -p "$build" -j "${TIDY_JOBS:-$(nproc)}" "$pattern" >"$log" 2>&1; then
  echo "clang-tidy: no finding in the $core files of the portable core"
else
  # The findings, without the colours, the command line of each run and the
  # counts of the warnings that the checks leave out.
  sed -E 's/\x1b\[[0-9;]*m//g' "$log" |
    grep -v -E '^((/\S*/)?clang-tidy\S* |[0-9]+ warnings? generated\.$|Suppressed [0-9]+ warnings)' || true
  echo "clang-tidy: findings in the portable core (.clang-tidy); see above"
  exit 1
fi
