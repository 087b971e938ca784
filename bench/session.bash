# Sourced by the benchmark scripts (bench/*.sh; this file is no benchmark of
# its own, hence not .sh), which set root (the source tree) and build (the
# Windows build folder) first.
#   bench_session PREFIX MARK ARGS...
#       runs the calling script again inside a Wine session of the prefix
#       PREFIX (scripts/wine-session.sh: Xvfb, wineserver, keep-alive, all
#       stopped at its end); the variable named MARK tells the inner run
#   bench_work NAME
#       sets work to a fresh folder /tmp/vestrel-bench-NAME.XXXXXX; however
#       the script ends, the Dovecot servers of its dovecot* folders are
#       stopped by their PIDs (after the script's own bench_cleanup, when it
#       has one) and the folder is removed

bench_session() {
  local prefix=$1 mark=$2
  shift 2
  if [ -z "${!mark:-}" ]; then
    export "$mark=1"
    exec "$root/scripts/wine-session.sh" "$prefix" "$build/bin/wine-keepalive.exe" bash "$0" "$@"
  fi
}

bench_work() {
  work=$(mktemp -d "/tmp/vestrel-bench-$1.XXXXXX")
  # Dovecot reads the mail as its own users: the folder must be traversable.
  chmod 755 "$work"
  trap _bench_cleanup EXIT
}

_bench_cleanup() {
  if declare -F bench_cleanup >/dev/null; then bench_cleanup || true; fi
  local d
  for d in "$work"/dovecot*; do
    [ -d "$d" ] && python3 "$root/tests/integration/dovecot.py" stop "$d" || true
  done
  rm -rf "$work"
}
