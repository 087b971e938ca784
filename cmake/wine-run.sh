#!/usr/bin/env bash
# Runs a Windows executable under Wine for CTest. Refuses to run outside a
# prepared prefix so that no test ever writes ~/.wine.
if [ -z "${WINEPREFIX:-}" ]; then
  echo "wine-run.sh: WINEPREFIX is not set (run tests through scripts/wine-session.sh)" >&2
  exit 125
fi
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}"
WINE64=/usr/lib/wine/wine64
[ -x "$WINE64" ] || WINE64=wine
# Now and then Wine ends a process before the program in it starts (no
# output, a status that is not 0). A real test is then run again by the
# test preset; a listing of a program's tests, which CTest asks for before
# any test runs and which has no effects, is asked again here.
case " $* " in
  *" --gtest_list_tests "*)
    status=1
    for _ in 1 2 3; do
      if out=$("$WINE64" "$@"); then
        printf '%s\n' "$out"
        exit 0
      else
        status=$?
      fi
      [ -n "$out" ] && { printf '%s\n' "$out"; exit "$status"; }
    done
    exit "$status"
    ;;
esac
exec "$WINE64" "$@"
