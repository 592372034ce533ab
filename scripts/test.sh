#!/usr/bin/env bash
# Installs what is needed, builds everything (tests and benchmarks too) with every
# warning taken for an error, and runs the whole test suite. The tests that did not
# run are listed at the end with the reason each gave; with ZY_CI=1 (.ci/run) a test
# that must run on the CI machine (.ci/must-run: one extended regular expression per
# line, matched against test names) and skipped fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh -DZY_TESTS=ON -DZY_BENCH=ON -DZY_WERROR=ON
build=${BUILD_DIR:-build}
log=$build/ctest.log
status=0
(cd "$build" && ctest --output-on-failure -j"$(nproc)" --timeout 600) 2>&1 | tee "$log" || status=$?
# ctest ends with "The following tests did not run:" and one "N - NAME (Skipped)" a line.
skipped=$(sed -n '/^The following tests did not run:/,$p' "$log" | sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (Skipped)$/\1/p')
if [ -n "$skipped" ]; then
  echo "Skipped tests (they did not run, and passed nothing):"
  for t in $skipped; do
    why=$(grep -h -A6 "^\[ RUN      \] $t\$" "$build"/Testing/Temporary/LastTest.log 2>/dev/null |
          grep -A1 -m1 ": Skipped$" | tail -1 || true)
    echo "  $t ${why:+($why)}"
  done
  if [ "${ZY_CI:-0}" = 1 ] && [ -f .ci/must-run ]; then
    missing=""
    for t in $skipped; do
      while read -r pattern; do
        [ -z "$pattern" ] || [ "${pattern#\#}" != "$pattern" ] && continue
        if [[ $t =~ $pattern ]]; then missing="$missing $t"; break; fi
      done < .ci/must-run
    done
    if [ -n "$missing" ]; then
      echo "error: these tests must run on the CI machine and were skipped:$missing"
      status=1
    fi
  fi
fi
exit "$status"
