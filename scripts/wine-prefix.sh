#!/usr/bin/env bash
# Makes PREFIX a Wine prefix of this project when it is not one yet: Wine's
# own fonts and the replacement of "Courier New", no crash dialog, and a
# virtual desktop of 1024x768. One set-up for the tests, the screenshots
# (through scripts/wine-session.sh) and make run / make demo.
#   scripts/wine-prefix.sh PREFIX
set -euo pipefail
prefix=$(realpath -m "$1")

export WINEPREFIX="$prefix" WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
WINE64=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver
[ -x "$WINE64" ] || WINE64=$(command -v wine)
[ -x "$WINESERVER" ] || WINESERVER=$(command -v wineserver)
reg() { "$WINE64" reg add "$@" /f >/dev/null 2>&1 </dev/null; }

# "Courier New" is not among Wine's fonts: its metric-compatible twin from
# fonts-liberation (which Wine depends on) stands in, as fontconfig has it.
courier() {
  reg 'HKCU\Software\Wine\Fonts\Replacements' /v 'Courier New' /t REG_SZ /d 'Liberation Mono'
}

if [ ! -f "$prefix/.vestrel-ready" ]; then
  echo "Making the Wine prefix $prefix ..." >&2
  rm -rf "$prefix"; mkdir -p "$prefix"
  "$WINE64" wineboot -i >/dev/null 2>&1 </dev/null
  # Debian's Wine does not find its own fonts; dialog metrics depend on them.
  cp /usr/share/wine/fonts/*.ttf "$prefix/drive_c/windows/Fonts/"
  courier
  reg 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0
  # A virtual desktop: the window frames and the tray are drawn by Wine, and
  # without a window manager every hide would wait 2 s.
  reg 'HKCU\Software\Wine\Explorer' /v Desktop /t REG_SZ /d Default
  reg 'HKCU\Software\Wine\Explorer\Desktops' /v Default /t REG_SZ /d 1024x768
  "$WINESERVER" -w
  touch "$prefix/.vestrel-ready"
elif ! grep -qs '^"Courier New"="Liberation Mono"' "$prefix/user.reg"; then
  # A prefix made before the replacement was part of the set-up.
  courier
  "$WINESERVER" -w
fi
