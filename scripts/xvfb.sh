# Sourced by the scripts: starts a private Xvfb on a free display for the headless demo
# and the benchmarks on X. The caller stops it (VELMORA_XVFB_PID) when it exits.
start_private_xvfb() {
  local n
  for n in $(seq 90 140); do
    local lock="/tmp/.X$n-lock"
    # A lock whose server is gone (killed outright) is stale, and so is its socket.
    if [ -e "$lock" ] && ! kill -0 "$(tr -d ' \n' <"$lock")" 2>/dev/null; then
      rm -f "$lock" "/tmp/.X11-unix/X$n"
    fi
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "$lock" ]; then
      # -noreset: a server that resets when its last client leaves drops clients that
      # connect meanwhile, and the tests' clients come and go all the time.
      Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
      VELMORA_XVFB_PID=$!
      export DISPLAY=":$n"
      local i
      for i in $(seq 1 100); do
        if xdpyinfo >/dev/null 2>&1; then return 0; fi
        if ! kill -0 "$VELMORA_XVFB_PID" 2>/dev/null; then break; fi
        sleep 0.1
      done
      kill "$VELMORA_XVFB_PID" 2>/dev/null || true
    fi
  done
  echo "could not start Xvfb" >&2
  return 1
}
