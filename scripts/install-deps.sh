#!/usr/bin/env bash
# Installs every Debian package that building, running and testing need.
# Skips what is already there; runs apt-get update once when it has to install.
set -euo pipefail

PACKAGES=(
  cmake
  ninja-build
  make
  g++
  lld
  pkg-config
  qt6-base-dev
  qt6-base-dev-tools
  qt6-serialbus-dev
  libqt6serialbus6
  libsocketcan2
  qt6-serialport-dev
  libqt6sql6-sqlite
  qt6-svg-dev
  qt6-qpa-plugins
  qt6-translations-l10n
  libsqlite3-dev
  sqlite3
  libgtest-dev
  libgmock-dev
  libbenchmark-dev
  fonts-wqy-microhei
  fonts-crosextra-carlito
  libqcustomplot-dev
  xvfb
  xauth
  locales
  clang
  libclang-rt-14-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
