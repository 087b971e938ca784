#!/usr/bin/env bash
# Runs a command inside a Wine session of our own: a prefix of its own (made
# on first use by scripts/wine-prefix.sh), an Xvfb display, a persistent
# wineserver and one long-lived Windows process that keeps the desktop's
# services up. Everything it starts it stops again, by PID, however the
# command ends.
#   scripts/wine-session.sh PREFIX KEEPALIVE_EXE command [args...]
# VESTREL_DPI=144 (say) makes a new prefix at that DPI (Wine 8 reads
# HKCU\Control Panel\Desktop LogPixels once per process) on a desktop and a
# display that much larger; an existing prefix keeps what it was made with.
set -euo pipefail
prefix=$(realpath -m "$1"); keepalive=$2; shift 2
dpi=${VESTREL_DPI:-96}

export WINEPREFIX="$prefix" WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
WINE64=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver
[ -x "$WINE64" ] || WINE64=$(command -v wine)
[ -x "$WINESERVER" ] || WINESERVER=$(command -v wineserver)

xpid="" kpid=""
retries="$prefix/wine-retries.log"
cleanup() {
  # The programs that Wine ended before they started, retried by
  # cmake/wine-run.sh: shown once more at the end, where they are seen.
  if [ -s "$retries" ]; then
    echo "wine-session: Wine ended $(wc -l <"$retries") program runs before they started (retried):" >&2
    cat "$retries" >&2
  fi
  [ -n "$kpid" ] && kill "$kpid" 2>/dev/null || true
  "$WINESERVER" -k 2>/dev/null || true   # this prefix's server only
  [ -n "$xpid" ] && kill "$xpid" 2>/dev/null || true
  [ -n "$xpid" ] && wait "$xpid" 2>/dev/null || true
}
trap cleanup EXIT

"$(dirname "$0")/wine-prefix.sh" "$prefix"

rm -f "$retries"

# A display of our own; Xvfb picks a free number and tells it on a pipe.
dfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 $((1280 * dpi / 96))x$((1024 * dpi / 96))x24 -nolisten tcp 3>"$dfile" >/dev/null 2>&1 &
xpid=$!
for _ in $(seq 100); do [ -s "$dfile" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$dfile")"
rm -f "$dfile"

"$WINESERVER" -p
if [ -f "$keepalive" ]; then
  marker="$prefix/drive_c/keepalive-ready"
  rm -f "$marker"
  "$WINE64" "$keepalive" 'C:\keepalive-ready' </dev/null >/dev/null 2>&1 &
  kpid=$!
  for _ in $(seq 600); do [ -e "$marker" ] && break; sleep 0.1; done
fi

set +e
"$@"
rc=$?
exit $rc
