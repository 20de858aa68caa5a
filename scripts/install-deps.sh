#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Pixmira need.
# Safe to run again: packages already present are left alone.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache
  qt6-base-dev qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools qt6-translations-l10n
  libqt6svg6
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-tools gstreamer1.0-plugins-base-apps
  gstreamer1.0-x linux-libc-dev
  libexiv2-dev libjpeg62-turbo-dev libturbojpeg0-dev libjpeg-turbo-progs
  libxlsxwriter-dev libpugixml-dev libtiff-dev libtiff-tools zlib1g-dev util-linux
  libgtest-dev libbenchmark-dev clang libclang-rt-14-dev clang-format-14
  python3 python3-openpyxl python3-pil python3-numpy python3-opencv libvips-tools python3-tifffile
  libimage-exiftool-perl sg3-utils xvfb xauth x11-apps imagemagick poppler-utils
  fonts-dejavu-core fonts-liberation locales desktop-file-utils
  python3-pytest python3-setuptools python3-pip python3-venv appstream
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
