#!/usr/bin/env bash
# Installs what the project needs to build, test and run on Debian 12 (as root).
set -euo pipefail
packages=(build-essential cmake pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev libsdl2-dev libfreetype-dev libpng-dev fonts-dejavu-core
  xvfb xauth x11-apps xdotool)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
