#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian 12 machine. Quiet and
# idempotent: it asks apt only when a package is missing.
set -euo pipefail
packages=(cmake ninja-build make g++ clang libclang-rt-14-dev clang-format clang-tidy g++-mingw-w64-x86-64-posix
  wine wine64 fonts-wine fonts-liberation xvfb dovecot-core dovecot-pop3d googletest libbenchmark-dev
  python3 openssl coreutils curl imagemagick ghostscript locales x11-utils
  manpages-ru hunspell-ru)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo=""; [ "$(id -u)" -eq 0 ] || sudo=sudo
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq -o DPkg::Lock::Timeout=300
$sudo apt-get install -y -qq -o DPkg::Lock::Timeout=300 --no-install-recommends "${missing[@]}" >/dev/null
