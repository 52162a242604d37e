# What the keyboard tests of the book window share, sourced inside their
# xvfb-run: waiting for a window by its title, keys to it, the file dialogs,
# the book as the command line reads it, and a failure that names its step.
# The caller sets kongju, closer, work (the test's folder), book and name
# (the test's, for its screenshot), and pid once the window is started.
# Every wait polls with a timeout; none is a fixed sleep alone, so that a
# loaded machine only makes the test slower.

# The step under way, named by a failure.
step() {
  current_step=$1
  echo "$(($(date +%s) - started)) s: $1"
}
started=$(date +%s)
current_step="setting up"

# With KONGJU_TEST_SHOTS=DIR a failure leaves DIR/$name-fail.png, the screen
# as it was.
fail() {
  echo "FAILED at step \"$current_step\": $*" >&2
  if [ -s "$work/kongju.err" ]; then
    echo "kongju said:" >&2
    tail -n 20 "$work/kongju.err" >&2
  fi
  if [ -n "${KONGJU_TEST_SHOTS:-}" ]; then import -window root "$KONGJU_TEST_SHOTS/$name-fail.png" || true; fi
  [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null || true
  exit 1
}

# The X server answers, within 30 s: on a loaded machine it may still be
# starting when xvfb-run hands over, and the program would give up at once.
await_display() {
  until=$(($(date +%s) + 30))
  until xdpyinfo >/dev/null 2>&1; do
    [ "$(date +%s)" -lt "$until" ] || fail "the X server $DISPLAY does not answer"
    sleep 0.1
  done
}

# The mapped window whose title is $1, within 30 s.
window_named() {
  until=$(($(date +%s) + 30))
  while :; do
    for candidate in $(xdotool search --name "^$1\$" 2>/dev/null); do
      if xwininfo -id "$candidate" 2>/dev/null | grep -q 'Map State: IsViewable'; then
        echo "$candidate"
        return 0
      fi
    done
    kill -0 "$pid" 2>/dev/null || return 1
    [ "$(date +%s)" -lt "$until" ] || return 1
    sleep 0.1
  done
}

# The window $1 unmapped or destroyed, within $2 seconds (30 unless told).
gone() {
  until=$(($(date +%s) + ${2:-30}))
  while xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; do
    [ "$(date +%s)" -lt "$until" ] || return 1
    sleep 0.1
  done
}

# The window $1 lies wholly on the 1280×1024 screen.
on_screen() {
  xwininfo -id "$1" | awk '/Absolute upper-left X:/ { x = $4 } /Absolute upper-left Y:/ { y = $4 }
                           /Width:/ { w = $2 } /Height:/ { h = $2 }
                           END { exit !(x >= 0 && y >= 0 && w > 0 && h > 0 && x + w <= 1280 && y + h <= 1024) }'
}

# Keys to the window $1, as typed on its keyboard.
keys_to() {
  target=$1
  shift
  xdotool windowfocus --sync "$target" 2>/dev/null || true
  xdotool key --clearmodifiers "$@"
}

keys() {
  keys_to "$main" "$@"
}

# Text typed into the window $1 where its focus is, key by key: letters,
# digits and signs only. Chinese, which a person enters through an input
# method, goes in with put_text.
type_to() {
  xdotool windowfocus --sync "$1" 2>/dev/null || true
  xdotool type --delay 20 "$2"
}

# Puts $1 on the clipboard, as another program's copy does, and waits until
# the clipboard serves it.
clip=
clip_text() {
  [ -z "$clip" ] || kill "$clip" 2>/dev/null || true
  printf '%s' "$1" >"$work/clip"
  xclip -quiet -selection clipboard -i "$work/clip" >/dev/null 2>&1 &
  clip=$!
  until=$(($(date +%s) + 30))
  until [ "$(xclip -selection clipboard -o 2>/dev/null)" = "$1" ]; do
    [ "$(date +%s)" -lt "$until" ] || fail "the clipboard does not serve $1"
    sleep 0.1
  done
}

# Chinese text into the field in focus in the window $2, pasted with
# Ctrl+V. xdotool would type a character the keyboard lacks by binding it
# to a key for the moment and unbinding it at once; Qt reads the keyboard's
# map only when it gets to the change, and under load it finds the next
# binding or none: the character is lost or another one typed.
put_text() {
  clip_text "$1"
  keys_to "$2" ctrl+v
}

# The window titled $1, mapped wholly on the screen and taking keys, as
# $shown.
await_window() {
  shown=$(window_named "$1") || fail "no window titled $1"
  on_screen "$shown" \
    || fail "the window $1 is not wholly on the screen: $(xwininfo -id "$shown" | grep -E 'Absolute|Width|Height' | tr -s ' \n' ' ')"
  focused "$shown" || fail "the window $1 does not take the keyboard's focus"
}

# The X server gives the keyboard's focus to the window $1, within 30 s.
# The server hands the program its focus-in before any key typed after it,
# so the program has taken the window as active before it reads them.
focused() {
  until=$(($(date +%s) + 30))
  while :; do
    xdotool windowfocus --sync "$1" 2>/dev/null || true
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$(($1))" ] && return 0
    [ "$(date +%s)" -lt "$until" ] || return 1
    sleep 0.1
  done
}

# Answers the file dialog titled $1 with the path $2. On a loaded machine
# the dialog may map before its file name field takes keys, and what was
# typed is lost: when it is still open 15 s later, type it again, as a
# user would.
choose_file() {
  dialog=$(window_named "$1") || fail "no file dialog titled $1"
  for _ in 1 2 3; do
    focused "$dialog" || fail "the dialog $1 does not take the keyboard's focus"
    xdotool key --clearmodifiers ctrl+a
    xdotool type --delay 5 "$2"
    xdotool key --clearmodifiers Return
    gone "$dialog" 15 && return 0
  done
  fail "the dialog $1 stayed open"
}

# What the command line prints of the book: `shows PATTERN ARGS…` waits up
# to 30 s for a line matching PATTERN (a fixed string); `lacks` for none.
# The command itself takes a while in the sanitized build: the wait is
# counted in seconds, not in tries.
shows() {
  pattern=$1
  shift
  until=$(($(date +%s) + 30))
  while :; do
    "$kongju" --book "$book" "$@" 2>/dev/null | grep -qF -- "$pattern" && return 0
    [ "$(date +%s)" -lt "$until" ] || return 1
    sleep 0.1
  done
}

lacks() {
  pattern=$1
  shift
  until=$(($(date +%s) + 30))
  while :; do
    "$kongju" --book "$book" "$@" >"$work/listed" 2>/dev/null && ! grep -qF -- "$pattern" "$work/listed" && return 0
    [ "$(date +%s)" -lt "$until" ] || return 1
    sleep 0.1
  done
}

# The book's bytes (with its write-ahead log) kept, and compared later: a
# dialog cancelled or a refusal must leave them as they were. No command
# line runs between the two, as its reading could fold the log in.
keep_book() {
  cp "$book" "$work/kept.sqlite"
  rm -f "$work/kept.sqlite-wal"
  [ ! -e "$book-wal" ] || cp "$book-wal" "$work/kept.sqlite-wal"
}

book_as_kept() {
  cmp -s "$book" "$work/kept.sqlite" || return 1
  if [ -e "$book-wal" ] || [ -e "$work/kept.sqlite-wal" ]; then
    cmp -s "$book-wal" "$work/kept.sqlite-wal" || return 1
  fi
  return 0
}

# Asks the window $1 to close as a window manager's close box does, and
# waits up to 10 s for the program ($pid) to exit. Qt on a bare X server
# now and then drops a close request that arrives right after the window
# maps: ask again each second, as a user would click.
exited() {
  until=$(($(date +%s) + 10))
  asked=0
  while kill -0 "$pid" 2>/dev/null; do
    now=$(date +%s)
    [ "$now" -lt "$until" ] || return 1
    if [ "$now" -ne "$asked" ]; then
      "$closer" "$1" 2>/dev/null || true
      asked=$now
    fi
    sleep 0.1
  done
}

# Closes the window as a window manager's close box does and expects a
# clean exit with nothing from the sanitizers.
close_window() {
  exited "$main" || fail "kongju still running 10 s after its window was closed"
  wait "$pid" && status=0 || status=$?
  pid=
  echo "kongju exited with $status"
  if grep -E 'runtime error|Sanitizer' "$work/kongju.err" >/dev/null; then
    cat "$work/kongju.err"
    fail "the sanitizers reported a fault"
  fi
  [ "$status" -eq 0 ] || { cat "$work/kongju.err"; fail "kongju exited with $status"; }
}
