#!/usr/bin/env bash
# The backup rows of bench/table.sh alone: `zyengine backup-journal` against cp + sync,
# and the module's restoration of the backup against cp of its archive files, clean
# and with one bad sector per block, on a journal of OPS operations (default
# 1,000,000) in archive files of at most VOLUME_BYTES (default 64 MiB: 2 files at a
# million operations). BUILD_DIR is table.sh's own Release build folder (default
# build-release); it must not be a development build, which table.sh would configure
# for Release without tests.
#   bench/restore_bench.sh [BUILD_DIR] [OPS] [VOLUME_BYTES]
set -euo pipefail
cd "$(dirname "$0")/.."
exec bash bench/table.sh --rows restore,backup --build "${1:-build-release}" --size "${2:-1000000}" \
    --volume-size "${3:-67108864}"
