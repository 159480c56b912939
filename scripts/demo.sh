#!/usr/bin/env bash
# Runs the dialer against the built-in modem simulator: builds what is needed, starts
# velmora-modemsim as COM1 in a private configuration folder, and starts velmora-dialer
# on a copy of examples/demo.ini. Type "secret" when the dialer asks for the password.
# Without a desktop (no DISPLAY or WAYLAND_DISPLAY) it runs on a private Xvfb, answers
# the prompt itself and leaves a screenshot in build/artifacts/demo.png.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh"
# Only the two programs it runs, so the first run does not wait for the tests' build.
VELMORA_BUILD_TARGETS="velmora-dialer velmora-modemsim" "$here/scripts/build.sh" normal
dialer_bin="$here/build/normal/platform/desktop/velmora-dialer"
modemsim_bin="$here/build/normal/tools/modemsim/velmora-modemsim"

work="$(mktemp -d)"
sim_pid=""
VELMORA_XVFB_PID=""
cleanup() {
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
  if [ -n "$VELMORA_XVFB_PID" ]; then kill "$VELMORA_XVFB_PID" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

# A private configuration folder, so no COM1 mapping of yours is touched.
export XDG_CONFIG_HOME="$work/config"
mkdir -p "$XDG_CONFIG_HOME"
cp "$here/examples/demo.ini" "$work/demo.ini"

"$modemsim_bin" --config "$here/examples/modemsim.ini" --com 1 \
  --log "$work/modemsim.log" > "$work/modemsim.out" &
sim_pid=$!
for _ in $(seq 1 50); do [ -s "$work/modemsim.out" ] && break; sleep 0.1; done
echo "demo: modem simulator on $(head -n1 "$work/modemsim.out") as COM1"

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  "$dialer_bin" "$work/demo.ini"
else
  . "$here/scripts/xvfb.sh"
  start_private_xvfb
  echo "demo: no desktop here; running on a private Xvfb ($DISPLAY)"
  "$dialer_bin" "$work/demo.ini" &
  dialer=$!
  for _ in $(seq 1 300); do
    win="$(xdotool search --all --onlyvisible --pid "$dialer" --name '^Prompt$' 2>/dev/null | head -n1 || true)"
    if [ -n "$win" ]; then
      xdotool windowfocus --sync "$win"
      xdotool type --delay 50 secret
      xdotool key Return
      break
    fi
    sleep 0.1
  done
  sleep 3
  mkdir -p "$here/build/artifacts"
  import -window root "$here/build/artifacts/demo.png" 2>/dev/null || true
  # Quit, as you would: the dialer escapes to command mode, waits and hangs up.
  status="$(xdotool search --all --pid "$dialer" --name '^Velmora Dialer' 2>/dev/null | head -n1 || true)"
  if [ -n "$status" ]; then
    xdotool windowmap --sync "$status" 2>/dev/null || true
    xdotool windowfocus --sync "$status" && xdotool key space
  fi
  for _ in $(seq 1 100); do kill -0 "$dialer" 2>/dev/null || break; sleep 0.1; done
  kill -TERM "$dialer" 2>/dev/null || true
  wait "$dialer" 2>/dev/null || true
  echo "demo: screenshot in build/artifacts/demo.png"
fi
echo "demo: what the modem received:"
grep '^RX' "$work/modemsim.log" | head -n 40 || true
sed -n '/^\[Month\]/,$p' "$work/demo.ini"
