#!/bin/sh
# The book window on a real (virtual) X display, driven as a person would
# with the keyboard: `kongju --book FILE` asks before it makes a new book,
# and Enter on its question opens 比赛记录 over the fresh book;
# Ctrl+I and the file dialog import the places; Ctrl+N and Esc add a place
# and take it back; the race is set up with the
# command line and F5 shows it; Ctrl+Shift+I and the file dialog import the
# arrivals and the window turns to 成绩; Ctrl+E and the save dialog export
# the results, whose first three rows are checked; Ctrl+Shift+E exports the
# PDF, whose first page must hold text. Then the window is closed like a
# window manager would and the program must exit cleanly.
set -eu
export LC_ALL=C.UTF-8
kongju=$1
closer=$2
fixtures=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
cp "$fixtures/places.csv" "$fixtures/arrivals.csv" "$work/"

xvfb-run -a -s "-screen 0 1280x1024x24" sh -s "$kongju" "$closer" "$work" <<'INNER'
set -eu
export LC_ALL=C.UTF-8
kongju=$1
closer=$2
work=$3
book=$work/book.sqlite

# With KONGJU_TEST_SHOTS=DIR a failure leaves DIR/fail.png, the screen as it was.
fail() {
  echo "$*"
  if [ -n "${KONGJU_TEST_SHOTS:-}" ]; then import -window root "$KONGJU_TEST_SHOTS/fail.png" || true; fi
  kill "$pid" 2>/dev/null || true
  exit 1
}

# The mapped window whose title is $1, within 15 s.
window_named() {
  for _ in $(seq 1 150); do
    for candidate in $(xdotool search --name "^$1\$" 2>/dev/null); do
      if xwininfo -id "$candidate" 2>/dev/null | grep -q 'Map State: IsViewable'; then
        echo "$candidate"
        return 0
      fi
    done
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

gone() {
  for _ in $(seq 1 150); do
    xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable' || return 0
    sleep 0.1
  done
  return 1
}

# Keys to the book window, as typed on its keyboard.
keys() {
  xdotool windowfocus --sync "$main" 2>/dev/null || true
  xdotool key --clearmodifiers "$@"
}

# Answers the file dialog titled $1 with the path $2. On a loaded machine
# the dialog may map before its file name field takes keys, and what was
# typed is lost: when it is still open 15 s later, type it again, as a
# user would.
choose_file() {
  dialog=$(window_named "$1") || fail "no file dialog titled $1"
  for attempt in 1 2 3; do
    xdotool windowfocus --sync "$dialog" 2>/dev/null || true
    sleep "0.$((attempt * 3))"
    xdotool key --clearmodifiers ctrl+a
    xdotool type --delay 5 "$2"
    xdotool key --clearmodifiers Return
    gone "$dialog" && return 0
  done
  fail "the dialog $1 stayed open"
}

# Waits until the command prints something matching $2 (a grep pattern).
until_listed() {
  for _ in $(seq 1 100); do
    "$kongju" --book "$book" $1 2>/dev/null | grep -q "$2" && return 0
    sleep 0.1
  done
  return 1
}

"$kongju" --book "$book" &
pid=$!
# The book is not there yet: the window asks first, and 新建 is the default.
question=$(window_named 新建书库) || fail "no question titled 新建书库 before a new book was made"
[ ! -e "$book" ] || fail "the book was made before the question was answered"
xdotool windowfocus --sync "$question" 2>/dev/null || true
sleep 0.3
xdotool key --clearmodifiers Return
gone "$question" || fail "the question 新建书库 stayed open"
# The title names the book.
main=$(window_named "比赛记录 — $(basename "$book")") || fail "no mapped window titled 比赛记录 — $(basename "$book") within 15 s"
echo "book window $main"
sleep 0.5

keys ctrl+i
choose_file 导入地点 "$work/places.csv"
until_listed "places list" 陈家鸽舍 || fail "the places were not imported"
echo "places imported through the window"

# Ctrl+N adds a row and opens its name; Esc there takes the row away again.
keys ctrl+n
until_listed "places list" 新地点 || fail "Ctrl+N added no place"
keys Escape
gone_from_list=no
for _ in $(seq 1 100); do
  if ! "$kongju" --book "$book" places list 2>/dev/null | grep -q 新地点; then gone_from_list=yes; break; fi
  sleep 0.1
done
[ "$gone_from_list" = yes ] || fail "Esc left the new place in the book"
echo "a new place taken back with Esc"

"$kongju" --book "$book" race new 五一赛 --release-point 济南司放点 --release "2024-05-01 07:30" >/dev/null
keys F5
sleep 0.5
keys ctrl+shift+i
choose_file "导入“五一赛”的归巢记录" "$work/arrivals.csv"
until_listed "race show 五一赛" "归巢记录：6 条" || fail "the arrivals were not imported: $("$kongju" --book "$book" race show 五一赛 2>&1)"
echo "arrivals imported through the window"

keys ctrl+e
choose_file "导出成绩 CSV" "$work/results.csv"
for _ in $(seq 1 50); do [ -s "$work/results.csv" ] && break; sleep 0.1; done
# The header, then 张家, 李家 and 王家 by speed.
first=$(sed -n '2,4p' "$work/results.csv" | cut -d, -f1,2,4 | tr '\r\n' ' ')
echo "first three rows: $first"
[ "$first" = "1,CHN2024-01-000321,张家鸽舍 2,CHN2024-01-000456,李家鸽舍 3,CHN2024-01-000123,王家鸽舍 " ] \
  || fail "unexpected first three rows"

keys ctrl+shift+e
choose_file "导出成绩 PDF" "$work/results.pdf"
for _ in $(seq 1 100); do [ -s "$work/results.pdf" ] && break; sleep 0.1; done
page=$(pdftotext -f 1 -l 1 -enc UTF-8 "$work/results.pdf" - 2>/dev/null) || fail "no readable PDF"
echo "$page" | grep -q 五一赛 || fail "the PDF's first page does not name the race: $page"
echo "$page" | grep -q CHN2024-01-000321 || fail "the PDF's first page does not show the winner"
echo "PDF exported, its first page has text"

# Qt on a bare X server now and then drops a close request that arrives
# right after the window maps; ask again each second, as a user would click.
for _ in $(seq 1 10); do
  "$closer" "$main" 2>/dev/null || true
  for _ in $(seq 1 10); do
    kill -0 "$pid" 2>/dev/null || break 2
    sleep 0.1
  done
done
kill -0 "$pid" 2>/dev/null && fail "kongju still running 10 s after its window was closed"
wait "$pid" && status=0 || status=$?
echo "kongju exited with $status"
exit "$status"
INNER
echo "1 passed, 0 failed"
