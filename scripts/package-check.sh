#!/usr/bin/env bash
# Proves the Debian package on a fresh Debian 12: a minimal system made with debootstrap
# (nothing but Debian's required packages), the package installed there with apt (which
# brings exactly the dependencies it declares), and a restore run with the installed
# zyengine, headless, inside that system. Needs root, debootstrap and a Debian mirror;
# takes a few minutes. Not part of the suite (tests/scenario/install_test.cpp checks the
# package's files and dependencies there).
#   bash scripts/package-check.sh [BUILD_DIR]      (default build/)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
command -v debootstrap >/dev/null || apt-get install -y --no-install-recommends debootstrap >/dev/null
root=$(mktemp -d /tmp/zy-package-check-XXXXXX)
cleanup() {
  for m in proc dev; do umount -l "$root/$m" 2>/dev/null || true; done
  rm -rf "$root"
}
trap cleanup EXIT
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls -t "$build"/kelvarin-restore_*.deb | head -1)
echo "package: $deb"
debootstrap --variant=minbase bookworm "$root" http://deb.debian.org/debian >"$root.log" 2>&1 ||
  { tail -20 "$root.log"; exit 1; }
cp "$deb" "$root/tmp/package.deb"
mount -t proc proc "$root/proc"
mount --bind /dev "$root/dev"
chroot "$root" /bin/sh -ec '
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends /tmp/package.deb >/tmp/apt.log 2>&1 || { tail -20 /tmp/apt.log; exit 1; }
  cd /tmp && mkdir work && cd work
  zyengine new shop --structure /usr/share/kelvarin-restore/examples/demo.structure
  zyengine copy shop restored
  zyengine run shop --ops 2000 --processes 3 --txn-percent 30
  zyengine restore restored --journal shop/shop.journal --all --no-finish
  zyengine dump shop >a; zyengine dump restored >b
  cmp a b && echo "the restored database equals the original"
'
rm -f "$root.log"
echo "package check passed on a fresh Debian 12"
