#!/usr/bin/env bash
# Runs every test: unit, whole-program (simulated), desktop services and end to end, once
# in a normal build and once under AddressSanitizer and UndefinedBehaviorSanitizer. Fails
# if either run fails. Each end-to-end test brings its own X display and session bus
# (tests/e2e/harness.py), so ctest runs them side by side with the others.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh"
mkdir -p "$here/build/artifacts"
export VELMORA_ARTIFACTS="$here/build/artifacts"
jobs="$(nproc)"

status=0
for flavour in normal sanitize; do
  echo "== $flavour build"
  # Everything the tree builds, the benchmarks too (they are only run by bench.sh).
  "$here/scripts/build.sh" "$flavour" -DVELMORA_BENCH=ON
  echo "== $flavour tests"
  # Leaks are reported (and fail the run), except what tests/lsan.supp names: memory the
  # system libraries under Qt keep until exit.
  if ! ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" \
      LSAN_OPTIONS="suppressions=$here/tests/lsan.supp:print_suppressions=0" \
      UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
      ctest --test-dir "$here/build/$flavour" --output-on-failure -j "$jobs" --timeout 300; then
    status=1
  fi
done
exit $status
