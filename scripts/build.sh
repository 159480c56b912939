#!/usr/bin/env bash
# Configures and builds one flavour of the tree: build.sh normal | sanitize [CMAKE-OPTION...]
# VELMORA_BUILD_TARGETS="a b" builds only those targets (and what they need).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
flavour="${1:-normal}"
case "$flavour" in
  normal) opts=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  sanitize) opts=(-DCMAKE_BUILD_TYPE=Debug -DVELMORA_SANITIZE=ON) ;;
  *) echo "build.sh: unknown flavour '$flavour' (normal or sanitize)" >&2; exit 2 ;;
esac
cmake -S "$here" -B "$here/build/$flavour" -G Ninja "${opts[@]}" "${@:2}" >/dev/null
targets=()
for t in ${VELMORA_BUILD_TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$here/build/$flavour" -j "$(nproc)" "${targets[@]}"
