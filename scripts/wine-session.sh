#!/usr/bin/env bash
# Runs a command inside a Wine session of our own: a prefix of its own (made
# on first use), an Xvfb display, a persistent wineserver and one long-lived
# Windows process that keeps the desktop's services up. Everything it starts
# it stops again, by PID, however the command ends.
#   scripts/wine-session.sh PREFIX KEEPALIVE_EXE command [args...]
set -euo pipefail
prefix=$(realpath -m "$1"); keepalive=$2; shift 2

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

if [ ! -f "$prefix/.vestrel-ready" ]; then
  rm -rf "$prefix"; mkdir -p "$prefix"
  "$WINE64" wineboot -i >/dev/null 2>&1 </dev/null
  # Debian's Wine does not find its own fonts; dialog metrics depend on them.
  cp /usr/share/wine/fonts/*.ttf "$prefix/drive_c/windows/Fonts/"
  reg() { "$WINE64" reg add "$@" /f >/dev/null 2>&1 </dev/null; }
  reg 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0
  # A virtual desktop: without a window manager every hide waits 2 s.
  reg 'HKCU\Software\Wine\Explorer' /v Desktop /t REG_SZ /d Default
  reg 'HKCU\Software\Wine\Explorer\Desktops' /v Default /t REG_SZ /d 1024x768
  "$WINESERVER" -w
  touch "$prefix/.vestrel-ready"
fi

rm -f "$retries"

# A display of our own; Xvfb picks a free number and tells it on a pipe.
dfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dfile" >/dev/null 2>&1 &
xpid=$!
for _ in $(seq 100); do [ -s "$dfile" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$dfile")"
rm -f "$dfile"

"$WINESERVER" -p
# "Courier New" is not among Wine's fonts: its metric-compatible twin from
# fonts-liberation (which Wine depends on) stands in, as fontconfig has it.
# Added to older prefixes too; the server saves it when the session ends.
if ! grep -qs '^"Courier New"="Liberation Mono"' "$prefix/user.reg"; then
  "$WINE64" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'Courier New' /t REG_SZ \
    /d 'Liberation Mono' /f >/dev/null 2>&1 </dev/null
fi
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
