# Sourced by the scripts: starts a private Xvfb on a free display for the headless demo
# and the benchmarks on X. The caller stops it (VELMORA_XVFB_PID) when it exits.
start_private_xvfb() {
  # -displayfd: the server takes the first free display itself (stale locks included) and
  # writes its number once it takes clients. A free number chosen here and passed to it
  # could be taken by another script between the look and the start, and this script
  # would then connect to the other's server and drive its windows.
  # -noreset: a server that resets when its last client leaves drops clients that
  # connect meanwhile, and the tests' clients come and go all the time.
  local announced number="" i
  announced="$(mktemp)"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset \
    3>"$announced" >/dev/null 2>&1 &
  VELMORA_XVFB_PID=$!
  for i in $(seq 1 100); do
    # The number is complete with its line end.
    if [ "$(wc -l <"$announced")" -ge 1 ]; then
      number="$(head -n1 "$announced")"
      break
    fi
    if ! kill -0 "$VELMORA_XVFB_PID" 2>/dev/null; then break; fi
    sleep 0.1
  done
  rm -f "$announced"
  case "$number" in
    '' | *[!0-9]*) ;;
    *)
      export DISPLAY=":$number"
      if xdpyinfo >/dev/null 2>&1; then return 0; fi
      ;;
  esac
  kill "$VELMORA_XVFB_PID" 2>/dev/null || true
  echo "could not start Xvfb" >&2
  return 1
}
