#!/usr/bin/env bash
# Journal backups and their restoration against cp: makes a database with a journal of
# OPS operations (default 1,000,000, three processes, 30 % in transactions), then runs
# bin/restore_bench on it (backup-journal against cp + fsync; restoration through the
# module against cp of the archive files, clean and with one bad sector per block).
#   bench/restore_bench.sh [BUILD_DIR] [OPS] [VOLUME_BYTES]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
ops=${2:-1000000}
volume=${3:-67108864}
cmake --build "$build" -j8 --target zyengine restore_bench module_resources >/dev/null
work=$(mktemp -d /tmp/zy-restore-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
"$build/bin/zyengine" new "$work/shop" --structure examples/demo.structure >/dev/null
"$build/bin/zyengine" run "$work/shop" --ops "$ops" --seed 7 --processes 3 --txn-percent 30 >/dev/null
"$build/bin/restore_bench" "$work/shop/shop.journal" "$work/run" "$volume"
