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

run_tests() {
  # Leaks are reported (and fail the run), except what tests/lsan.supp names: memory the
  # system libraries under Qt keep until exit.
  ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" \
    LSAN_OPTIONS="suppressions=$here/tests/lsan.supp:print_suppressions=0" \
    UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    ctest --test-dir "$here/build/$1" --output-on-failure -j "$jobs" --timeout 300
}

echo "== normal build"
# Everything the tree builds, the benchmarks too (they are only run by bench.sh), with
# every compiler warning an error.
"$here/scripts/build.sh" normal -DVELMORA_BENCH=ON -DVELMORA_WERROR=ON

# The sanitizer build compiles while the normal tests run: they mostly wait on timers and
# leave the processors idle. It runs at the lowest priority, so a test still gets the
# processor at once when it needs it, and in a session of its own, so that it can be
# stopped whole if this script ends first. Its output follows the normal tests.
sanitize_log="$here/build/sanitize-build.log"
setsid nice -n 19 "$here/scripts/build.sh" sanitize -DVELMORA_BENCH=ON -DVELMORA_WERROR=ON >"$sanitize_log" 2>&1 &
sanitize_build=$!
trap 'kill -- "-$sanitize_build" 2>/dev/null || true' EXIT

status=0
echo "== normal tests"
run_tests normal || status=1

echo "== sanitize build"
built=0
wait "$sanitize_build" || built=$?
trap - EXIT
cat "$sanitize_log"
if [ "$built" -ne 0 ]; then
  echo "test.sh: the sanitize build failed" >&2
  exit 1
fi
echo "== sanitize tests"
# A fresh sanitizer build starts its tests in the order of the normal run's times, the
# slowest first, rather than in the order they were registered (ctest's cost data).
costs="Testing/Temporary/CTestCostData.txt"
if [ -f "$here/build/normal/$costs" ] && [ ! -f "$here/build/sanitize/$costs" ]; then
  mkdir -p "$(dirname "$here/build/sanitize/$costs")"
  cp "$here/build/normal/$costs" "$here/build/sanitize/$costs"
fi
run_tests sanitize || status=1
exit $status
