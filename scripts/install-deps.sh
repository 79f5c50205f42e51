#!/usr/bin/env bash
# Installs every Debian package the build, the application and the tests need.
# Quick when everything is already there: it only calls apt when a package is missing.
set -euo pipefail

PACKAGES=(
    build-essential cmake pkg-config
    qtbase5-dev qtbase5-dev-tools libqt5svg5-dev qtdeclarative5-dev qttools5-dev-tools
    # lupdate and lrelease as CMake finds them (the English plurals)
    qttools5-dev
    libtag1-dev
    libchromaprint-tools
    # audio fixtures for the tests
    ffmpeg flac vorbis-tools opus-tools wavpack musepack-tools
    # private session and system buses for the sleep-inhibitor test
    dbus-daemon
)

missing=()
for pkg in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$pkg")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
