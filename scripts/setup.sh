#!/usr/bin/env bash
# Installs the Debian packages that the build, the program and the tests need. Safe to run again.
set -euo pipefail

packages=(
    build-essential
    cmake
    ninja-build
    pkg-config
    libgtest-dev
    libgmock-dev
    qt6-base-dev
    qt6-charts-dev
    libqt6opengl6-dev
    libgl-dev
    libqt6sql6-sqlite
    libqt6sql6-psql
    libpq-dev
    libsqlite3-dev
    postgresql
    libcurl4-openssl-dev
    libssl-dev
    openssl
    libxlsxwriter-dev
    fonts-dejavu-core
    poppler-utils
    xdg-utils
    libminizip-dev
    pxlib-dev
    libfreexl-dev
    libx11-dev
    python3-xlwt
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi

echo "Installing: ${missing[*]}"
"${sudo_cmd[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
