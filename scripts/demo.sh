#!/usr/bin/env bash
# make run / make demo: Vestrel.exe in a Wine virtual desktop, so the tray
# and the window frames are visible; the prefix is set up as the tests' is
# (scripts/wine-prefix.sh).
#   scripts/demo.sh run    the program as it is, in a prefix of its own
#                          (build/run/wineprefix): the first time with no
#                          settings, so it starts with the options dialog
#   scripts/demo.sh demo   the same in the prefix build/demo/wineprefix,
#                          against a sample mailbox: a Dovecot on loopback
#                          with generated Russian messages, its server
#                          settings written into the prefix's registry; the
#                          program talks to it over STLS (Security 2), with
#                          a certificate of a certificate authority made
#                          for the run and trusted in the demo prefix only
#                          while the demo runs
# With a DISPLAY it stays until the program ends (В&ыход in its menus, or
# Ctrl+C here). Without one it starts Xvfb itself, saves a screenshot to
# build/demo.png once the window is up, and stops everything it started a
# few seconds later.
# Environment: VESTREL_EXE (default build/win/bin/Vestrel.exe, built when
# missing or out of date, with trustroot.exe beside it), VESTREL_TRUSTROOT
# (default trustroot.exe beside the program), VESTREL_DEMO_DIR (default build/demo),
# VESTREL_RUN_PREFIX (default build/run/wineprefix),
# VESTREL_DEMO_SHOT (default build/demo.png), VESTREL_DEMO_SECONDS (5).
set -euo pipefail
mode=${1:-run}
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

demo_dir=$(realpath -m "${VESTREL_DEMO_DIR:-build/demo}")
prefix=$(realpath -m "${VESTREL_RUN_PREFIX:-build/run/wineprefix}")
[ "$mode" = demo ] && prefix=$demo_dir/wineprefix
shot=$(realpath -m "${VESTREL_DEMO_SHOT:-build/demo.png}")
seconds=${VESTREL_DEMO_SECONDS:-5}
if [ -n "${VESTREL_EXE:-}" ]; then
  exe=$(realpath -m "$VESTREL_EXE")
else
  exe=$root/build/win/bin/Vestrel.exe
  cmake --preset win >/dev/null
  targets=(Vestrel)
  [ "$mode" = demo ] && targets+=(trustroot)
  cmake --build --preset win --target "${targets[@]}"
fi
[ -f "$exe" ] || { echo "no $exe" >&2; exit 1; }
trustroot=$(realpath -m "${VESTREL_TRUSTROOT:-$(dirname "$exe")/trustroot.exe}")

case "$(uname -s)" in
  MINGW*|MSYS*|CYGWIN*) exec "$exe" ;;  # on Windows simply the program
esac

# A prefix for each mode: make run starts as a first start does, whatever
# make demo wrote into the demo's registry.
export WINEPREFIX=$prefix WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
WINE64=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver
[ -x "$WINE64" ] || WINE64=$(command -v wine)
[ -x "$WINESERVER" ] || WINESERVER=$(command -v wineserver)

xpid="" wpid="" dovecot_dir="" tls_dir=""
cleanup() {
  [ -n "$wpid" ] && kill "$wpid" 2>/dev/null || true
  # The run's authority leaves the prefix's root store with the run.
  [ -n "$tls_dir" ] && python3 tests/integration/tlsca.py untrust "$tls_dir" --trust "$WINE64" "$trustroot" \
    >/dev/null || true
  "$WINESERVER" -k 2>/dev/null || true   # the demo prefix's server only
  [ -n "$dovecot_dir" ] && python3 scripts/demo_mailbox.py stop "$dovecot_dir" || true
  [ -n "$xpid" ] && kill "$xpid" 2>/dev/null || true
  [ -n "$xpid" ] && wait "$xpid" 2>/dev/null || true
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The display: the user's, or an Xvfb of our own.
headless=0
if [ -z "${DISPLAY:-}" ]; then
  headless=1
  dfile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dfile" >/dev/null 2>&1 &
  xpid=$!
  for _ in $(seq 100); do [ -s "$dfile" ] && break; sleep 0.1; done
  export DISPLAY=":$(head -n1 "$dfile")"
  rm -f "$dfile"
fi

scripts/wine-prefix.sh "$WINEPREFIX"

if [ "$mode" = demo ]; then
  [ -f "$trustroot" ] || { echo "no $trustroot (built with the win preset)" >&2; exit 1; }
  # A certificate authority of this run: the server's certificate is signed
  # by it, and the prefix's root store trusts it. Only the server's key is
  # kept: nothing else can be signed with the trusted root afterwards.
  tls_dir=$demo_dir/tls
  python3 tests/integration/tlsca.py make "$tls_dir" --trust "$WINE64" "$trustroot" </dev/null >/dev/null
  find "$tls_dir" -name '*.key' ! -name localhost.key -delete
  chmod 600 "$tls_dir/localhost.key"
  dovecot_dir=$demo_dir/dovecot
  python3 scripts/demo_mailbox.py start "$dovecot_dir" --tls "$tls_dir"
  cache=$(dirname "$exe")/../CMakeCache.txt
  value() { sed -n "s/^$1:STRING=//p" "$cache" 2>/dev/null | head -n1; }
  key=$(value VESTREL_PASSWORD_KEY); m=$(value VESTREL_SCRAMBLE_M); a=$(value VESTREL_SCRAMBLE_A)
  key=${key:-28771} m=${m:-40503} a=${a:-13849}
  python3 scripts/demo_mailbox.py regfile "$dovecot_dir" "$key" "$m" "$a" "$demo_dir/settings.reg"
  # Wine's drive Z: is the root of the file system.
  "$WINE64" reg import "Z:${demo_dir//\//\\}\\settings.reg" >/dev/null 2>&1 </dev/null
fi

echo "Starting $exe"
"$WINE64" "$exe" </dev/null >/dev/null 2>&1 &
wpid=$!

if [ "$headless" = 1 ]; then
  # Once the virtual desktop is up and the program has drawn its window,
  # a screenshot, then everything ends by itself.
  up=0
  for _ in $(seq 300); do
    if xwininfo -root -tree 2>/dev/null | grep -q 'Wine desktop'; then up=1; break; fi
    kill -0 "$wpid" 2>/dev/null || break
    sleep 0.1
  done
  sleep 4
  mkdir -p "$(dirname "$shot")"
  # The virtual desktop's window only, not the whole of the larger screen.
  desktop=$(xwininfo -root -tree 2>/dev/null | awk '/Wine desktop/ {print $1; exit}')
  import -window "${desktop:-root}" "$shot" && echo "Screenshot: $shot"
  [ "$up" = 1 ] || echo "the window did not appear" >&2
  sleep "$seconds"
  exit 0
fi
wait "$wpid" || true
