#!/usr/bin/env bash
# Builds the fuzz programs with clang and libFuzzer in their own folder (build-fuzz,
# or $FUZZ_BUILD_DIR; the main build is untouched), makes their seed corpora from
# engine runs, and runs each for a given time, all at once, one process each.
#
#   bash scripts/fuzz.sh [SECONDS] [CASE...]      default 60 seconds, every case
#   cases: analyse structure resources archive script
#
# Each run keeps its corpus in build-fuzz/corpus/CASE, what it finds (crash-*, leak-*,
# timeout-*, oom-*) in build-fuzz/found/CASE and its log in build-fuzz/logs/CASE.log,
# and the summary prints each run's last status line (executions, cov, ft). An input
# that is found goes to tests/regress/cases/CASE/ with its outcome in
# tests/regress/regress_test.cpp once its fault is mended; replay one with
#   build-fuzz/bin/fuzz_CASE FILE
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
cases=("$@")
[ ${#cases[@]} -eq 0 ] && cases=(analyse structure resources archive script)
build=${FUZZ_BUILD_DIR:-build-fuzz}
mkdir -p "$build"
# Absolute: the fuzz programs work in a folder of their own.
build=$(cd "$build" && pwd)

# Fuzz-only dependencies, beside what scripts/install-deps.sh installs for the suite.
bash scripts/install-deps.sh
need=()
for p in clang-14 libclang-rt-14-dev; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

jobs=${FUZZ_BUILD_JOBS:-8}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang-14 \
  -DCMAKE_CXX_COMPILER=clang++-14 -DZY_FUZZ=ON -DZY_TESTS=OFF -DZY_BENCH=OFF >/dev/null
cmake --build "$build" -j"$jobs" >/dev/null

if [ ! -d "$build/seeds" ]; then
  bash fuzz/make_seeds.sh "$build/bin" "$build/seeds.new"
  mv "$build/seeds.new" "$build/seeds"
fi

# The largest input each case takes: archives hold blocks of 21,504 bytes.
max_len() {
  case $1 in
    archive) echo 200000 ;;
    resources) echo 65536 ;;
    analyse) echo 65536 ;;
    *) echo 8192 ;;
  esac
}

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
pids=()
for c in "${cases[@]}"; do
  mkdir -p "$build/corpus/$c" "$build/found/$c" "$build/logs"
  # -malloc_limit_mb: an input that makes one allocation this large is a fault: no
  # input of these sizes needs it.
  dict=()
  [ -f "fuzz/dict/$c.dict" ] && dict=(-dict="$PWD/fuzz/dict/$c.dict")
  "$build/bin/fuzz_$c" "$build/corpus/$c" "$build/seeds/$c" "${dict[@]}" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=256 \
    -max_len="$(max_len "$c")" -print_final_stats=1 -artifact_prefix="$build/found/$c/" \
    >"$build/logs/$c.log" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!pids[@]}"; do
  wait "${pids[$i]}" || status=1
done
for c in "${cases[@]}"; do
  last=$(grep -E '^#[0-9]+' "$build/logs/$c.log" | tail -1 || true)
  execs=$(grep -E 'stat::number_of_executed_units' "$build/logs/$c.log" | awk '{print $2}' || true)
  found=$(ls "$build/found/$c" | wc -l)
  echo "$c: ${execs:-?} executions; last: ${last:-none}; found: $found"
done
exit $status
