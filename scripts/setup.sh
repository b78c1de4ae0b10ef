#!/usr/bin/env bash
# Installs every Debian package that building, running and testing need.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config mold python3
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev-tools
  qt6-svg-dev qt6-multimedia-dev qt6-positioning-dev qt6-networkauth-dev
  qt6-pdf-dev qt6-httpserver-dev qt6-websockets-dev qt6-translations-l10n
  qcoro-qt6-dev qtkeychain-qt6-dev libqrencode-dev libzxing-dev libgl-dev libsimdjson-dev
  xvfb xauth dbus dbus-bin gnome-keyring fonts-dejavu-core
  fonts-material-design-icons-iconfont fonts-noto-color-emoji
)

# scripts/fuzz.sh also needs clang with libFuzzer (clang 14 miscompiles coverage for coroutines).
if [ "${1:-}" = fuzz ]; then
  packages+=(clang-16 libclang-rt-16-dev)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
