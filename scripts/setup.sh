#!/usr/bin/env bash
# Installs what building, running and testing Velmora Dialer needs on Debian 12, and
# nothing that is already there. Safe to run again and again.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool x11-utils x11-apps imagemagick
  dbus-daemon
  fonts-liberation2 fontconfig
  procps psmisc python3
  lintian desktop-file-utils appstream man-db groff dpkg-dev file
  shared-mime-info libglib2.0-bin xdg-utils
  weston qt6-wayland openbox
  xterm picocom lrzsz
  python3-dbus python3-gi
  dbus at-spi2-core
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
