#!/usr/bin/env bash
# Installs the Debian 12 packages the project needs (as root), and nothing more: only
# the packages named here are installed, without the ones they merely recommend, and
# packages already installed are not upgraded.
#   bash scripts/install-deps.sh         to build, run and test (CI, scripts/test.sh)
#   bash scripts/install-deps.sh --run   to build and run zyengine with the module (the demo)
set -euo pipefail
# Building and running: compiler and build tools, SQLite (the engine's data file), SDL2
# (the desktop window), FreeType and the DejaVu fonts (text), libpng (screenshots),
# xdg-utils (F1 opens the help in the desktop's browser), Xvfb and xauth (xvfb-run: a
# real window on a machine without a desktop), nlohmann-json (zyengine's --json results).
run=(build-essential cmake pkg-config
  libsqlite3-dev libsdl2-dev libfreetype-dev libpng-dev fonts-dejavu-core
  xdg-utils xvfb xauth nlohmann-json3-dev)
# Testing: GoogleTest, Google Benchmark (bench/), xwd (x11-apps) and xdotool, with
# which the tests read the X screen and send it real input; libfuse3 and fuse3 for the
# file system the power-cut tests run on (tests/powercut/).
test=(libgtest-dev libbenchmark-dev x11-apps xdotool libfuse3-dev fuse3)
case "${1:-}" in
  --run) packages=("${run[@]}") ;;
  "") packages=("${run[@]}" "${test[@]}") ;;
  *) echo "install-deps.sh: error: unknown option $1 (use --run or nothing)" >&2; exit 2 ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  # --no-upgrade: a library the SDL development package pulls in (systemd, dbus, mesa
  # and the like) is used as it is when it is installed already.
  apt-get install -y -qq --no-install-recommends --no-upgrade "${missing[@]}"
fi
