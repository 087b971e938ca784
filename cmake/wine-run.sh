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
exec "$WINE64" "$@"
