#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those that are missing.
set -euo pipefail

packages=(
  g++ cmake ninja-build ccache pkg-config python3
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-multimedia-dev qt6-webengine-dev libgl-dev
  libsqlite3-dev libssl-dev nettle-dev libcurl4-openssl-dev libzip-dev
  libopus-dev libspeexdsp-dev libxvidcore-dev
  libpulse-dev libasound2-dev pulseaudio pulseaudio-utils
  qtkeychain-qt6-dev libxss-dev libx11-dev dbus-daemon
  curl tinyproxy xvfb
  clang libclang-rt-dev lld lld-16 clang-format clang-tidy
  fontconfig fonts-dejavu-core fonts-noto-cjk
  qt6-translations-l10n
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
