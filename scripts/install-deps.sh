#!/usr/bin/env bash
# Installs what building, running and testing need on a fresh Debian 12 machine, skipping
# packages that are already there. Run as root (or with sudo available).
set -euo pipefail

packages=(
  build-essential cmake pkg-config ninja-build ccache
  libgtk-3-dev libwebkit2gtk-4.1-dev nlohmann-json3-dev libpcre2-dev
  googletest libgtest-dev
  clang libclang-rt-dev
  xvfb xauth xdotool x11-utils x11-xserver-utils xclip openbox imagemagick python3-gi
  gir1.2-gtk-3.0 dbus-daemon at-spi2-core gir1.2-atspi-2.0 hunspell-en-us
  libgl1-mesa-dri librsvg2-common fonts-dejavu-core
  python3 binutils openssl iproute2 util-linux
  webkit2gtk-driver python3-selenium
  dpkg-dev file desktop-file-utils appstream lintian weston
  bubblewrap xdg-dbus-proxy
)
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}"
fi
