#!/bin/sh
# A club secretary's race day in the book window on a real (virtual) X
# display, by the keyboard alone: last season's book is open; Ctrl+O and
# the file dialog open this season's; the lofts copied out of a spreadsheet
# go in with Ctrl+V in 地点; Ctrl+Shift+N makes the race, named and timed in
# its cells; Ctrl+Shift+I and the file dialog import the clock's
# arrivals and the window turns to 成绩, its keys in the table of birds;
# the second bird is corrected through 编辑 → 更正归巢… (Alt+E and the
# arrows; the item has no shortcut) with a new time and a reason; Ctrl+Z
# takes it back and Ctrl+Shift+Z does it again, each logged in the book;
# Ctrl+Shift+E and the save dialog export the PDF, whose last page must
# hold the correction log with the reason and the corrected time. Times
# are typed key by key, Chinese pasted (see put_text). Then the
# window is closed like a window manager would and the program must exit
# cleanly. The command line only makes the two books beforehand and reads
# the book after each step.
set -eu
export LC_ALL=C.UTF-8
kongju=$1
closer=$2
here=$(dirname "$0")
. "$(dirname "$0")/x_test_work.sh"

# The lofts as a spreadsheet copies them: tab-separated, CRLF, the header
# row first, a coordinate in each of its forms.
printf '名称\t类型\t经度\t纬度\t鸽主\t棚号\r\n济南司放点\t司放地\t117°0′0″\t36°40′0″\t\t\r\n王家鸽舍\t鸽舍\t116°23′17″\t39°54′27″\t王建国\t001\r\n李家鸽舍\t鸽舍\t116 20 5.5\t39 58 1\t李明\t002\r\n张家鸽舍\t鸽舍\t116.5\t39.8\t张强\t003\r\n' \
  >"$work/places.tsv"
cat >"$work/arrivals.csv" <<'CSV'
环号,鸽舍,归巢时间
CHN2024-01-000123,王家鸽舍,2024-05-01 11:15:42
CHN2024-01-000456,李家鸽舍,2024/5/1 11:20:07
CHN2024-01-000321,张家鸽舍,2024-05-01 11:05:10
CSV
# Last season's book, which the window opens with, and this season's,
# empty but for its setting.
"$kongju" --book "$work/last.sqlite" places add 旧鸽舍 >/dev/null
"$kongju" --book "$work/book.sqlite" settings distance-precision metre >/dev/null

xvfb-run -a -n 320 -s "-screen 0 1280x1024x24" sh -s "$kongju" "$closer" "$work" "$here" <<'INNER'
set -eu
export LC_ALL=C.UTF-8
kongju=$1
closer=$2
work=$3
book=$work/book.sqlite
name=secretary-day
pid=
. "$4/x_session.sh"
await_display

step "the window opens on last season's book"
"$kongju" --book "$work/last.sqlite" 2>"$work/kongju.err" &
pid=$!
main=$(window_named "比赛记录 — last.sqlite") || fail "no window titled 比赛记录 — last.sqlite"
on_screen "$main" || fail "the book window is not wholly on the screen"

step "Ctrl+O opens this season's book"
keys ctrl+o
choose_file 打开书库 "$book"
window_named "比赛记录 — book.sqlite" >/dev/null || fail "the title does not name book.sqlite"

step "Ctrl+V pastes the lofts copied from a spreadsheet"
clip_text "$(cat "$work/places.tsv")"
keys ctrl+v
shows 张家鸽舍 places list || fail "the pasted places are not in the book"
shows 王建国 places list || fail "the pasted owner is not in the book"

step "Ctrl+Shift+N makes the race, named and timed in its cells"
keys ctrl+shift+n
shows 新比赛 race list || fail "Ctrl+Shift+N made no race"
keys ctrl+a
put_text 五一赛 "$main"
keys Return
shows 五一赛 race list || fail "the race did not take the typed name: $("$kongju" --book "$book" race list 2>&1)"
# Two cells on, the release time: F2 opens it.
keys Right Right F2 ctrl+a
type_to "$main" "2024-05-01 07:30"
keys Return
shows "2024-05-01 07:30:00" race list || fail "the release time was not taken: $("$kongju" --book "$book" race list 2>&1)"

step "Ctrl+Shift+I imports the arrivals"
keys ctrl+shift+i
choose_file "导入“五一赛”的归巢记录" "$work/arrivals.csv"
shows "归巢记录：3 条" race show 五一赛 || fail "the arrivals were not imported"

step "更正归巢… from the 编辑 menu corrects the second bird"
# The window has turned to 成绩 with its keys in the table: Ctrl+Home and
# Down reach the second bird (李家, by speed). The menu opens on its first
# item; four up, round the end (刷新, 参赛登记…, 删除归巢…), is 更正归巢….
keys ctrl+Home Down
keys alt+e Up Up Up Up Return
await_window "更正归巢：五一赛"
# The dialog opens on the reason; the time is just before it.
keys_to "$shown" shift+Tab ctrl+a
type_to "$shown" "2024-05-01 11:20:05.500"
keys_to "$shown" Tab
put_text 按鸽主记录单更正 "$shown"
keys_to "$shown" Return
gone "$shown" || fail "the dialog 更正归巢 stayed open"
shows 按鸽主记录单更正 arrivals changes 五一赛 || fail "the correction is not logged"
"$kongju" --book "$book" arrivals changes 五一赛 | grep CHN2024-01-000456 | grep -qF "11:20:05.500" \
  || fail "the log does not show bird 000456 corrected to 11:20:05.500: $("$kongju" --book "$book" arrivals changes 五一赛)"

step "Ctrl+Z takes the correction back, logged"
keys ctrl+z
shows 撤销：按鸽主记录单更正 arrivals changes 五一赛 || fail "the undo is not logged"
"$kongju" --book "$book" results 五一赛 | grep CHN2024-01-000456 | grep -qF "11:20:07" \
  || fail "the bird is not back at 11:20:07: $("$kongju" --book "$book" results 五一赛)"

step "Ctrl+Shift+Z does it again, logged"
keys ctrl+shift+z
shows 重做：按鸽主记录单更正 arrivals changes 五一赛 || fail "the redo is not logged"
"$kongju" --book "$book" results 五一赛 | grep CHN2024-01-000456 | grep -qF "11:20:05.500" \
  || fail "the bird is not at 11:20:05.500 again"

step "Ctrl+Shift+E exports the PDF"
keys ctrl+shift+e
choose_file "导出成绩 PDF" "$work/results.pdf"
pages=
for _ in $(seq 1 300); do
  pages=$(pdfinfo "$work/results.pdf" 2>/dev/null | awk '/^Pages:/ { print $2 }') && [ -n "$pages" ] && break
  sleep 0.1
done
[ -n "$pages" ] || fail "no readable PDF at results.pdf"
last=$(pdftotext -f "$pages" -l "$pages" -enc UTF-8 "$work/results.pdf" -)
for expected in 更正记录 按鸽主记录单更正 撤销：按鸽主记录单 11:20:05.500 CHN2024-01-000456; do
  echo "$last" | grep -qF "$expected" || fail "the PDF's last page (of $pages) lacks $expected: $last"
done

step "closed as a window manager closes it"
close_window
INNER
echo "1 passed, 0 failed"
