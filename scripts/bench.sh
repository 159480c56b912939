#!/usr/bin/env bash
# Builds and runs the benchmarks (never part of the tests): the matcher's throughput, the
# throughput of CP437 and Latin-1 to UTF-8 (velmora-charset), the serial input path's
# system calls per byte, the desktop tick's accuracy, what a kill during the close does
# to the session file, also in place (with the close's system calls,
# if strace is there), what a trace line costs when the trace file is stuck, the whole
# program against a line that stops taking bytes (about two minutes) and against a
# session file that cannot be written at once or is locked during the call (about two
# minutes; the full-disk scenes mount a tmpfs and need root), velmora-check beside a cat
# of the same file, velmora-probe among 33 ports, the session editor's port search and
# live findings, velmora-directory's first frame, folders of 1,000 and 10,000 session
# files listed, a dial queue of 20 run through its rounds and a history of 10,000 runs
# shown, and the close's look in /proc at who has the call's device open.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh"
"$here/scripts/build.sh" normal -DVELMORA_BENCH=ON
b="$here/build/normal/bench"
for exe in matcher_bench charset_bench comm_bench tick_bench profile_crash_bench trace_bench stall_bench check_bench probe_bench editor_bench directory_bench holders_bench call_row_bench; do
  if [ -x "$b/$exe" ]; then
    echo "== $exe"
    QT_QPA_PLATFORM=offscreen "$b/$exe"
  fi
done
if [ -x "$b/directory_bench" ] && command -v Xvfb >/dev/null && command -v dbus-run-session >/dev/null; then
  echo "== directory_bench on X (a private Xvfb, a session bus)"
  (. "$here/scripts/xvfb.sh" && start_private_xvfb &&
    trap 'kill "$VELMORA_XVFB_PID" 2>/dev/null || true' EXIT &&
    QT_QPA_PLATFORM=xcb dbus-run-session -- "$b/directory_bench" 2>/dev/null)
fi
if [ -x "$b/profile_crash_bench" ]; then
  echo "== profile_crash_bench --in-place"
  "$b/profile_crash_bench" --in-place
fi
if [ -x "$b/session_write_bench" ]; then
  for scene in utf16 start-locked close-locked close-stopped call-locked; do
    echo "== session_write_bench $scene"
    QT_QPA_PLATFORM=offscreen "$b/session_write_bench" "$scene"
  done
  if [ "$(id -u)" = 0 ]; then
    for scene in start-full close-full; do
      echo "== session_write_bench $scene"
      QT_QPA_PLATFORM=offscreen "$b/session_write_bench" "$scene"
    done
  fi
  if command -v strace >/dev/null; then
    echo "== failed tries of the session file's lock, UTF-16 file"
    QT_QPA_PLATFORM=offscreen strace -f -c -e trace=flock "$b/session_write_bench" utf16 2>&1 |
      grep -E "flock|calls"
  fi
fi
if [ -x "$b/profile_crash_bench" ] && command -v strace >/dev/null; then
  echo "== system calls of one close"
  strace -f -c -e trace=fsync,rename,linkat,openat "$b/profile_crash_bench" --one-close 2>&1 |
    grep -E "fsync|rename|linkat|calls"
fi
