#!/bin/sh
# Runs the command under the openbox window manager on the X server of
# $DISPLAY (xvfb-run's), as a desktop has it: frames, title bars and a
# window placed by the manager. Waits on the manager's own mark on the root
# window, with a time limit.
set -eu
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
trap 'kill "$wm" 2>/dev/null || true' EXIT
until=$(($(date +%s) + 30))
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
  [ "$(date +%s)" -lt "$until" ] || { echo "openbox did not start in 30 s" >&2; exit 1; }
  kill -0 "$wm" 2>/dev/null || { echo "openbox ended" >&2; exit 1; }
  sleep 0.1
done
KONGJU_TEST_WM=openbox "$@"
