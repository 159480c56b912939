#!/usr/bin/env bash
# Shows the whole product against the built-in modem simulator: builds what is needed,
# starts velmora-modemsim as COM1, and opens the dialing directory (velmora-directory) on
# a copy of examples/demo.ini in a sessions folder of the demo's own. Press Enter on the
# row to dial it, and type "secret" when the dialer asks for the password; Quit in the
# dialer's window hangs up, and the row then says how the call ended. The configuration,
# data and state folders are private to the demo, so your own COM1 mapping, sessions and
# directory are untouched.
# Without a desktop (no DISPLAY or WAYLAND_DISPLAY) it runs on a private Xvfb, dials the
# row itself, answers the prompt, hangs up, and leaves screenshots in build/artifacts/:
# demo-directory.png (the directory on the session), demo.png (the call),
# demo-directory-after.png (the row after the call). It ends with status 1, and says why,
# when the dialer did not ask for the password or did not end after Quit.
# VELMORA_DEMO_BUILD names a tree already built (such as build/normal): its programs are
# run, and neither setup.sh nor the build is. VELMORA_DEMO_ARTIFACTS names the folder for
# the screenshots instead of build/artifacts; the simulator's log (demo-modemsim.log) is
# then kept there too.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${VELMORA_DEMO_BUILD:-}"
if [ -z "$build" ]; then
  "$here/scripts/setup.sh"
  # Only the programs it runs, so the first run does not wait for the tests' build.
  VELMORA_BUILD_TARGETS="velmora-dialer velmora-modemsim velmora-directory" "$here/scripts/build.sh" normal
  build="$here/build/normal"
fi
dialer_bin="$build/platform/desktop/velmora-dialer"
modemsim_bin="$build/tools/modemsim/velmora-modemsim"
directory_bin="$build/tools/directory/velmora-directory"
for program in "$dialer_bin" "$modemsim_bin" "$directory_bin"; do
  if [ ! -x "$program" ]; then
    echo "demo: $program is not built" >&2
    exit 1
  fi
done
artifacts="${VELMORA_DEMO_ARTIFACTS:-$here/build/artifacts}"
shown_artifacts="${VELMORA_DEMO_ARTIFACTS:-build/artifacts}"

work="$(mktemp -d)"
sim_pid=""
directory=""
failed=""
VELMORA_XVFB_PID=""
cleanup() {
  if [ -n "$directory" ]; then kill "$directory" 2>/dev/null || true; wait "$directory" 2>/dev/null || true; fi
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
  if [ -n "$VELMORA_XVFB_PID" ]; then kill "$VELMORA_XVFB_PID" 2>/dev/null || true; fi
  if [ -n "${VELMORA_DEMO_ARTIFACTS:-}" ] && [ -e "$work/modemsim.log" ]; then
    mkdir -p "$artifacts" && cp "$work/modemsim.log" "$artifacts/demo-modemsim.log" || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

# Private folders: no COM1 mapping, session or directory state of yours is touched.
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_STATE_HOME="$work/state"
sessions="$XDG_DATA_HOME/velmora/sessions"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_STATE_HOME" "$sessions"
chmod 700 "$XDG_DATA_HOME/velmora" "$sessions"
session="$sessions/demo.ini"
cp "$here/examples/demo.ini" "$session"
# The directory starts the dialer beside it or on PATH: this build's.
export PATH="$(dirname "$dialer_bin"):$PATH"

"$modemsim_bin" --config "$here/examples/modemsim.ini" --com 1 \
  --log "$work/modemsim.log" > "$work/modemsim.out" &
sim_pid=$!
for _ in $(seq 1 50); do [ -s "$work/modemsim.out" ] && break; sleep 0.1; done
echo "demo: modem simulator on $(head -n1 "$work/modemsim.out") as COM1"

# The first window of the process whose name matches, once it shows (empty if none).
window_of() {
  local pid="$1" name="$2" win=""
  for _ in $(seq 1 300); do
    win="$(xdotool search --all --onlyvisible ${pid:+--pid "$pid"} --name "$name" 2>/dev/null | head -n1 || true)"
    [ -n "$win" ] && break
    sleep 0.1
  done
  echo "$win"
}

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  echo "demo: the dialing directory is open on the demo session: press Enter on its row to"
  echo "demo: dial, type \"secret\" for the password, and Quit in the dialer to hang up"
  "$directory_bin" "$session"
else
  . "$here/scripts/xvfb.sh"
  start_private_xvfb
  echo "demo: no desktop here; running on a private Xvfb ($DISPLAY)"
  mkdir -p "$artifacts"
  "$directory_bin" "$session" > "$work/directory.out" 2>&1 &
  directory=$!
  list="$(window_of "$directory" '^Velmora Dialing Directory$')"
  if [ -z "$list" ]; then
    echo "demo: the directory did not open:" >&2
    cat "$work/directory.out" >&2
    exit 1
  fi
  sleep 1
  import -window root "$artifacts/demo-directory.png" 2>/dev/null || true
  # Enter on the selected row dials it, as you would.
  xdotool windowfocus --sync "$list" && xdotool key Return
  prompt="$(window_of "" '^Prompt$')"
  if [ -n "$prompt" ]; then
    xdotool windowfocus --sync "$prompt"
    xdotool type --delay 50 secret
    xdotool key Return
  else
    # It goes on, so that the screenshots show where the call stood.
    failed="the dialer did not ask for the password"
  fi
  sleep 3
  import -window root "$artifacts/demo.png" 2>/dev/null || true
  # Quit, as you would: the dialer escapes to command mode, waits and hangs up.
  status="$(xdotool search --all --name '^Velmora Dialer' 2>/dev/null | head -n1 || true)"
  if [ -n "$status" ]; then
    xdotool windowmap --sync "$status" 2>/dev/null || true
    xdotool windowfocus --sync "$status" && xdotool key space
  fi
  ended=""
  for _ in $(seq 1 100); do
    if ! pgrep -P "$directory" >/dev/null; then ended=1; break; fi
    sleep 0.1
  done
  if [ -z "$ended" ] && [ -z "$failed" ]; then failed="the dialer did not end after Quit"; fi
  sleep 1
  import -window root "$artifacts/demo-directory-after.png" 2>/dev/null || true
  kill -TERM "$directory" 2>/dev/null || true
  wait "$directory" 2>/dev/null || true
  directory=""
  echo "demo: screenshots in $shown_artifacts/demo-directory.png, demo.png and demo-directory-after.png"
fi
echo "demo: what the modem received:"
grep '^RX' "$work/modemsim.log" | head -n 40 || true
sed -n '/^\[Month\]/,$p' "$session"
if [ -n "$failed" ]; then
  echo "demo: $failed" >&2
  exit 1
fi
