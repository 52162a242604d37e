#!/bin/sh
# Starts the real program on a real (virtual) X display with no settings,
# waits for its window, checks title and size, closes it like a window
# manager would and expects a clean exit that saved nothing.
set -eu
# xprop prints the UTF-8 title as octal escapes under a plain C locale.
export LC_ALL=C.UTF-8
kongju=$1
closer=$2
config=$(mktemp -d)
runtime=$(mktemp -d)  # Qt wants a private runtime folder; CI may have none
trap 'rm -rf "$config" "$runtime"' EXIT
export XDG_RUNTIME_DIR="$runtime"
export XDG_CONFIG_HOME="$config"

xvfb-run -a -s "-screen 0 1280x1024x24" sh -s "$kongju" "$closer" <<'INNER'
set -eu
# xprop prints the UTF-8 title as octal escapes under a plain C locale.
export LC_ALL=C.UTF-8
kongju=$1
closer=$2
"$kongju" &
pid=$!
# Waits are counted in seconds, so a loaded machine only makes it slower.
window=
until=$(($(date +%s) + 30))
while :; do
  for candidate in $(xdotool search --class kongju 2>/dev/null); do
    if xwininfo -id "$candidate" 2>/dev/null | grep -q 'Map State: IsViewable' \
       && xprop -id "$candidate" _NET_WM_NAME 2>/dev/null | grep -q '"空距计算"'; then
      window=$candidate
    fi
  done
  [ -n "$window" ] && break
  kill -0 "$pid" 2>/dev/null || { echo "kongju exited before showing its window"; wait "$pid" || true; exit 1; }
  [ "$(date +%s)" -lt "$until" ] || break
  sleep 0.1
done
[ -n "$window" ] || { echo "no mapped window titled 空距计算 within 30 s"; kill "$pid"; exit 1; }

size=$(xwininfo -id "$window" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')
echo "window $window, client size $size"
[ "$size" = "721x416" ] || { echo "expected client size 721x416"; kill "$pid"; exit 1; }

# Qt on a bare X server now and then drops a close request that arrives
# right after the window maps; ask again each second, as a user would click.
until=$(($(date +%s) + 10))
asked=0
while kill -0 "$pid" 2>/dev/null; do
  now=$(date +%s)
  if [ "$now" -ge "$until" ]; then
    echo "kongju still running 10 s after its window was closed"
    kill "$pid"
    exit 1
  fi
  if [ "$now" -ne "$asked" ]; then
    "$closer" "$window" 2>/dev/null || true
    asked=$now
  fi
  sleep 0.1
done
wait "$pid" && status=0 || status=$?
echo "kongju exited with $status"
exit "$status"
INNER

if [ -n "$(ls -A "$config")" ]; then
  echo "closing the window wrote settings: $(ls -AR "$config")"
  exit 1
fi
echo "1 passed, 0 failed"
