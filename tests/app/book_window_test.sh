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
. "$(dirname "$0")/x_test_work.sh"
cp "$fixtures/places.csv" "$fixtures/arrivals.csv" "$work/"

xvfb-run -a -n 300 -s "-screen 0 1280x1024x24" sh -s "$kongju" "$closer" "$work" "$(dirname "$0")" <<'INNER'
set -eu
export LC_ALL=C.UTF-8
kongju=$1
closer=$2
work=$3
book=$work/book.sqlite

name=book-window
pid=
. "$4/x_session.sh"
await_display

# Waits until the command prints something matching $2 (a grep pattern),
# within 30 s.
until_listed() {
  until=$(($(date +%s) + 30))
  while :; do
    "$kongju" --book "$book" $1 2>/dev/null | grep -q "$2" && return 0
    [ "$(date +%s)" -lt "$until" ] || return 1
    sleep 0.1
  done
}

# Waits up to 30 s for the file $1 to be written whole, as the command $2
# (given the file) can read it.
until_readable() {
  until=$(($(date +%s) + 30))
  until [ -s "$1" ] && $2 "$1" >/dev/null 2>&1; do
    [ "$(date +%s)" -lt "$until" ] || return 1
    sleep 0.1
  done
}

"$kongju" --book "$book" 2>"$work/kongju.err" &
pid=$!
# The book is not there yet: the window asks first, and 新建 is the default.
question=$(window_named 新建书库) || fail "no question titled 新建书库 before a new book was made"
[ ! -e "$book" ] || fail "the book was made before the question was answered"
focused "$question" || fail "the question 新建书库 does not take the keyboard's focus"
xdotool key --clearmodifiers Return
gone "$question" || fail "the question 新建书库 stayed open"
# The title names the book.
main=$(window_named "比赛记录 — $(basename "$book")") || fail "no mapped window titled 比赛记录 — $(basename "$book") within 30 s"
echo "book window $main"
focused "$main" || fail "the book window does not take the keyboard's focus"

keys ctrl+i
choose_file 导入地点 "$work/places.csv"
until_listed "places list" 陈家鸽舍 || fail "the places were not imported"
echo "places imported through the window"

# Ctrl+N adds a row and opens its name; Esc there takes the row away again.
keys ctrl+n
until_listed "places list" 新地点 || fail "Ctrl+N added no place"
keys Escape
lacks 新地点 places list || fail "Esc left the new place in the book"
echo "a new place taken back with Esc"

"$kongju" --book "$book" race new 五一赛 --release-point 济南司放点 --release "2024-05-01 07:30" >/dev/null
keys F5
# The window offers the import once it has read the new race's results, a
# moment after F5; a Ctrl+Shift+I before that does nothing. Pressed again
# until its dialog is up, within 30 s.
until=$(($(date +%s) + 30))
while :; do
  keys ctrl+shift+i
  asked=$(($(date +%s) + 3))
  while [ "$(date +%s)" -lt "$asked" ] && ! xdotool search --onlyvisible --name "^导入“五一赛”的归巢记录\$" >/dev/null 2>&1; do
    sleep 0.1
  done
  xdotool search --onlyvisible --name "^导入“五一赛”的归巢记录\$" >/dev/null 2>&1 && break
  [ "$(date +%s)" -lt "$until" ] || fail "Ctrl+Shift+I opened no import dialog within 30 s"
done
choose_file "导入“五一赛”的归巢记录" "$work/arrivals.csv"
until_listed "race show 五一赛" "归巢记录：6 条" || fail "the arrivals were not imported: $("$kongju" --book "$book" race show 五一赛 2>&1)"
echo "arrivals imported through the window"

keys ctrl+e
choose_file "导出成绩 CSV" "$work/results.csv"
# The CSV is written whole once its last row, 6 birds after the header, is there.
csv_whole() { [ "$(wc -l <"$1")" -ge 7 ]; }
until_readable "$work/results.csv" csv_whole || fail "no whole results.csv"
# The header, then 张家, 李家 and 王家 by speed.
first=$(sed -n '2,4p' "$work/results.csv" | cut -d, -f1,2,4 | tr '\r\n' ' ')
echo "first three rows: $first"
[ "$first" = "1,CHN2024-01-000321,张家鸽舍 2,CHN2024-01-000456,李家鸽舍 3,CHN2024-01-000123,王家鸽舍 " ] \
  || fail "unexpected first three rows"

keys ctrl+shift+e
choose_file "导出成绩 PDF" "$work/results.pdf"
until_readable "$work/results.pdf" pdfinfo || fail "no readable results.pdf"
page=$(pdftotext -f 1 -l 1 -enc UTF-8 "$work/results.pdf" - 2>/dev/null) || fail "no readable PDF"
echo "$page" | grep -q 五一赛 || fail "the PDF's first page does not name the race: $page"
echo "$page" | grep -q CHN2024-01-000321 || fail "the PDF's first page does not show the winner"
echo "PDF exported, its first page has text"

close_window
INNER
echo "1 passed, 0 failed"
