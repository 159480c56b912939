#!/usr/bin/env bash
# Builds and runs the benchmarks (never part of the tests): the matcher's throughput, the
# serial input path's system calls per byte, the desktop tick's accuracy, and what a
# trace line costs when the trace file is stuck.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh"
"$here/scripts/build.sh" normal -DVELMORA_BENCH=ON
b="$here/build/normal/bench"
for exe in matcher_bench comm_bench tick_bench trace_bench; do
  if [ -x "$b/$exe" ]; then
    echo "== $exe"
    QT_QPA_PLATFORM=offscreen "$b/$exe"
  fi
done
