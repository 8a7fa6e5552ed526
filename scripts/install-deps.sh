#!/usr/bin/env bash
# Installs the Debian packages the build, the demo and the tests need; only those that are missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev qtkeychain-qt6-dev qt6-qpa-plugins
  qt6-image-formats-plugins libqt6svg6 libgl-dev rapidjson-dev libsimdjson-dev
  ffmpeg libavformat-dev libavutil-dev
  xvfb xauth xdotool imagemagick libxcb1-dev
  pulseaudio pulseaudio-utils
  gnome-keyring libsecret-tools dbus dbus-x11 python3-dbus python3-gi
  at-spi2-core python3-pyatspi
  # Emoji of the interface; Latin, Greek and Cyrillic; a fallback for Chinese and Japanese texts (catalogues
  # carry them, and without it a screenshot shows empty boxes where a person's desktop shows the text).
  fonts-noto-color-emoji fonts-dejavu-core fonts-droid-fallback
  hyperfine time procps psmisc openssl curl
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
