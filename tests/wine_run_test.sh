#!/usr/bin/env bash
# The Wine runner's retry, with a stand-in loader instead of Wine:
#   wine_run_test.sh WINE_RUN
# A program that ended before it started (no start mark) is run again, up
# to 3 times, each retry on standard error and in the session's log; a
# program that started and failed, or one that writes no start mark, runs
# once; standard input reaches the run that starts; a TERM for the runner
# reaches the program.
set -u
runner=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export WINEPREFIX="$work/prefix" VESTREL_WINE_LOADER="$work/loader"
mkdir -p "$WINEPREFIX"
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# The loader: FAKE_DEAD runs end at once with status 1 and no mark; then
# the program starts (writes the mark unless FAKE_NOMARK), copies its
# input, and ends with FAKE_STATUS (after FAKE_SLEEP seconds).
cat >"$work/loader" <<'LOADER'
#!/usr/bin/env bash
count=$(cat "$FAKE_COUNT" 2>/dev/null || echo 0)
echo $((count + 1)) >"$FAKE_COUNT"
[ "$count" -lt "${FAKE_DEAD:-0}" ] && exit 1
[ -z "${FAKE_NOMARK:-}" ] && [ -n "${VESTREL_STARTED:-}" ] && echo started >"${VESTREL_STARTED#Z:}"
trap 'echo got-term >"$FAKE_COUNT.term"; exit 143' TERM
[ -n "${FAKE_SLEEP:-}" ] && { sleep "$FAKE_SLEEP" & wait $!; }
cat
exit "${FAKE_STATUS:-0}"
LOADER
chmod +x "$work/loader"
printf 'program VESTREL_STARTED\n' >"$work/marked.exe"
printf 'program\n' >"$work/plain.exe"

# run NAME EXE: the runner with "input" on standard input; sets out, err,
# status, runs (the loader's count) and logged (lines of the session log).
run() {
  export FAKE_COUNT="$work/$1.count"
  rm -f "$FAKE_COUNT" "$WINEPREFIX/wine-retries.log"
  out=$(echo input | "$runner" "$2" arg 2>"$work/$1.err")
  status=$?
  err=$(cat "$work/$1.err")
  runs=$(cat "$FAKE_COUNT" 2>/dev/null || echo 0)
  logged=$(cat "$WINEPREFIX/wine-retries.log" 2>/dev/null | wc -l)
}
expect() {  # NAME STATUS RUNS RETRY_LINES OUT
  [ "$status" -eq "$2" ] || fail "$1: status $status, not $2"
  [ "$runs" -eq "$3" ] || fail "$1: ran $runs times, not $3"
  local retries
  retries=$(grep -c '^retry: ' <<<"$err")
  [ "$retries" -eq "$4" ] || fail "$1: $retries retry lines, not $4: $err"
  [ "$out" = "$5" ] || fail "$1: output '$out', not '$5'"
}

FAKE_DEAD=0 FAKE_STATUS=0 run started "$work/marked.exe"
expect "started at once" 0 1 0 input
[ "$logged" -eq 0 ] || fail "started at once: $logged lines logged"

FAKE_DEAD=2 FAKE_STATUS=0 run late "$work/marked.exe"
expect "started on the third run" 0 3 2 input
[ "$logged" -eq 2 ] || fail "started on the third run: $logged lines logged, not 2"
grep -q 'marked.exe ended with status 1 before it started (attempt 1 of 3): .*marked.exe arg' <<<"$err" ||
  fail "the retry line does not name the program and its status: $err"

FAKE_DEAD=0 FAKE_STATUS=7 run failed "$work/marked.exe"
expect "started and failed" 7 1 0 input

FAKE_DEAD=5 FAKE_STATUS=0 run dead "$work/marked.exe"
expect "never started" 1 3 2 ""
grep -q 'before it started, 3 times' <<<"$err" || fail "never started: no last line: $err"

FAKE_DEAD=1 FAKE_STATUS=0 run unmarked "$work/plain.exe"
expect "a program without the mark" 1 1 0 ""

FAKE_DEAD=0 FAKE_NOMARK=1 FAKE_STATUS=3 run nomark "$work/marked.exe"
[ "$runs" -eq 3 ] || fail "a failure without the mark is retried: ran $runs times"

# A TERM for the runner ends the program.
export FAKE_COUNT="$work/term.count" FAKE_SLEEP=30
rm -f "$FAKE_COUNT"
"$runner" "$work/marked.exe" </dev/null >/dev/null 2>&1 &
pid=$!
for _ in $(seq 100); do [ -s "$FAKE_COUNT" ] && break; sleep 0.05; done
sleep 0.2
kill -TERM "$pid"
wait "$pid"
status=$?
unset FAKE_SLEEP
[ -e "$FAKE_COUNT.term" ] || fail "the TERM did not reach the program"
[ "$status" -eq 143 ] || fail "after TERM: status $status, not 143"

[ "$failures" -eq 0 ] && echo "ok: the runner retries only a program that never started"
[ "$failures" -eq 0 ]
