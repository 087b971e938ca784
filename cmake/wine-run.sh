#!/usr/bin/env bash
# Runs a Windows executable under Wine for CTest. Refuses to run outside a
# prepared prefix so that no test ever writes ~/.wine.
if [ -z "${WINEPREFIX:-}" ]; then
  echo "wine-run.sh: WINEPREFIX is not set (run tests through scripts/wine-session.sh)" >&2
  exit 125
fi
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}"
# VESTREL_WINE_LOADER: another loader, for the runner's own test.
WINE64=${VESTREL_WINE_LOADER:-/usr/lib/wine/wine64}
[ -x "$WINE64" ] || WINE64=wine

# Now and then Wine ends a process before the program in it starts: no
# output, a status that is not 0. That one failure, and no other, is
# retried here. A program of ours says that it started: the first thing its
# main does is to write the file named by VESTREL_STARTED (tests/support/
# StartMarker.h; the program's file then holds that name). A program that
# failed without writing it never ran any of its code, so it is run again,
# up to 3 times in all, each retry printed on standard error and noted in
# the session's log (scripts/wine-session.sh shows them at its end). Every
# other failure is the program's own and is returned as it is. Programs
# that do not write the marker run once.
exe=${1:-}
if [ -z "$exe" ] || ! grep -qaF VESTREL_STARTED "$exe" 2>/dev/null; then
  exec "$WINE64" "$@"
fi

marker=$(mktemp "${TMPDIR:-/tmp}/wine-started.XXXXXX")
child=""
# A signal for the wrapper is the program's: it goes on to the process.
forward() { [ -n "$child" ] && kill "-$1" "$child" 2>/dev/null; }
for sig in TERM INT HUP; do trap "forward $sig" "$sig"; done

status=0
for attempt in 1 2 3; do
  : >"$marker"
  # In the background with standard input given explicitly (a background
  # job would get /dev/null), so that the trap can forward signals.
  VESTREL_STARTED="Z:$marker" "$WINE64" "$@" <&0 &
  child=$!
  while :; do
    wait "$child"
    status=$?
    kill -0 "$child" 2>/dev/null || break  # a trapped signal ended the wait, not the program
  done
  child=""
  if [ "$status" -eq 0 ] || [ -s "$marker" ]; then
    break
  fi
  if [ "$attempt" -lt 3 ]; then
    line="retry: wine-run.sh: $(basename "$exe") ended with status $status before it started (attempt $attempt of 3): $*"
  else
    line="wine-run.sh: $(basename "$exe") ended with status $status before it started, 3 times: $*"
  fi
  echo "$line" >&2
  echo "$(date -u +%H:%M:%S) $line" >>"$WINEPREFIX/wine-retries.log" 2>/dev/null
done
rm -f "$marker"
exit "$status"
