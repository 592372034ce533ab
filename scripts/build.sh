#!/usr/bin/env bash
# Configures and builds the project into build/ (or $BUILD_DIR).
#   bash scripts/build.sh [-DOPTION=VALUE ...] [TARGET ...]
# Words starting with -D go to the configuration; other words name the targets to
# build (all of them when none is named). $JOBS sets how many compile at once
# (default: the number of processors). The options (CMakeLists.txt; the build folder
# keeps them until they are given again):
#   -DZY_TESTS=OFF -DZY_BENCH=OFF   leave out the tests and the benchmarks, where
#                                   GoogleTest and Google Benchmark are not installed
#                                   (the demo: install-deps.sh --run); without them
#                                   the configuration stops and names what is missing
#   -DZY_WERROR=ON                  every warning is an error (scripts/test.sh)
#   -DZY_SANITIZE=ON                AddressSanitizer and UndefinedBehaviorSanitizer
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
config=()
targets=()
for a in "$@"; do
  case $a in
    -D*) config+=("$a") ;;
    *) targets+=(--target "$a") ;;
  esac
done
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${config[@]}" >/dev/null
cmake --build "$build" -j"${JOBS:-$(nproc)}" "${targets[@]}"
