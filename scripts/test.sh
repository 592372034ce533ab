#!/usr/bin/env bash
# Installs what is needed, builds everything (tests and benchmarks too) with every
# warning taken for an error, and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh -DZY_TESTS=ON -DZY_BENCH=ON -DZY_WERROR=ON
cd "${BUILD_DIR:-build}"
ctest --output-on-failure -j"$(nproc)" --timeout 600
