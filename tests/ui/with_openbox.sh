#!/bin/sh
# Runs the command under the openbox window manager on the X server of
# $DISPLAY (xvfb-run's), as a desktop has it: frames, title bars and a
# window placed by the manager. Waits on the manager's own mark on the root
# window, with a time limit.
set -eu
# On a loaded machine the X server may still be starting when xvfb-run
# hands over, and openbox would give up on it at once.
until=$(($(date +%s) + 30))
until xdpyinfo >/dev/null 2>&1; do
  [ "$(date +%s)" -lt "$until" ] || { echo "the X server $DISPLAY does not answer" >&2; exit 1; }
  sleep 0.1
done
log=$(mktemp)
openbox --sm-disable >"$log" 2>&1 &
wm=$!
trap 'kill "$wm" 2>/dev/null || true; rm -f "$log"' EXIT
until=$(($(date +%s) + 30))
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
  [ "$(date +%s)" -lt "$until" ] || { echo "openbox did not start in 30 s" >&2; exit 1; }
  kill -0 "$wm" 2>/dev/null || { echo "openbox ended: $(cat "$log")" >&2; exit 1; }
  sleep 0.1
done
KONGJU_TEST_WM=openbox "$@"
