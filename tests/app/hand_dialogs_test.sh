#!/bin/sh
# The book window's questions and hand-arrival dialogs on a real (virtual)
# X display, by the keyboard: 添加归巢… and 删除归巢… opened from the 编辑
# menu (Alt+E and the arrows), each cancelled with Esc (the book's bytes
# left as they were) and accepted with what was typed; Ctrl+Z takes the
# removal back; a paste with a bad row is refused in a box of the window's
# own and writes nothing; Delete in 地点 asks first, its default answer
# (Enter) keeps the place, 删除 takes it and Ctrl+Z brings it back. Every
# dialog and box must open on the screen and take the keys. The command
# line sets the book up beforehand and reads it after each step.
set -eu
export LC_ALL=C.UTF-8
kongju=$1
closer=$2
here=$(dirname "$0")
. "$(dirname "$0")/x_test_work.sh"

book=$work/book.sqlite
cat >"$work/places.csv" <<'CSV'
名称,类型,经度,纬度
济南司放点,司放地,117°0′0″,36°40′0″
王家鸽舍,鸽舍,116°23′17″,39°54′27″
李家鸽舍,鸽舍,"116,20,5.5","39,58,1"
张家鸽舍,鸽舍,116.5,39.8
陈家鸽舍,鸽舍,116°30′,40°1′
孙家鸽舍,鸽舍,116.7,39.7
CSV
cat >"$work/arrivals.csv" <<'CSV'
环号,鸽舍,归巢时间
CHN2024-01-000123,王家鸽舍,2024-05-01 11:15:42
CHN2024-01-000456,李家鸽舍,2024/5/1 11:20:07
CHN2024-01-000321,张家鸽舍,2024-05-01 11:05:10
CSV
# The second row's longitude does not read: nothing of the paste may go in.
printf '赵家鸽舍\t鸽舍\t116.1\t39.1\r\n钱家鸽舍\t鸽舍\t东经\t39.2\r\n' >"$work/bad.tsv"
"$kongju" --book "$book" places import "$work/places.csv" >/dev/null
"$kongju" --book "$book" race new 五一赛 --release-point 济南司放点 --release "2024-05-01 07:30" >/dev/null
"$kongju" --book "$book" arrivals import 五一赛 "$work/arrivals.csv" >/dev/null

xvfb-run -a -n 340 -s "-screen 0 1280x1024x24" sh -s "$kongju" "$closer" "$work" "$here" <<'INNER'
set -eu
export LC_ALL=C.UTF-8
kongju=$1
closer=$2
work=$3
book=$work/book.sqlite
name=hand-dialogs
pid=
. "$4/x_session.sh"
await_display

# Alt+E opens the 编辑 menu on its first item; this many up, round its end
# (刷新, 参赛登记…), is the item.
up_to_remove="Up Up Up"
up_to_add="Up Up Up Up Up"

step "the window opens on the book"
"$kongju" --book "$book" 2>"$work/kongju.err" &
pid=$!
main=$(window_named "比赛记录 — book.sqlite") || fail "no window titled 比赛记录 — book.sqlite"
# 成绩, two tabs on from 地点, with the keys in its table.
keys ctrl+Tab ctrl+Tab

step "添加归巢… cancelled with Esc leaves the book as it was"
keep_book
keys alt+e $up_to_add Return
await_window "添加归巢：五一赛"
type_to "$shown" CHN2024-01-000999
keys_to "$shown" Escape
gone "$shown" || fail "Esc left the dialog open"
book_as_kept || fail "the cancelled dialog changed the book"

step "添加归巢… accepted adds the bird with its reason"
keys alt+e $up_to_add Return
await_window "添加归巢：五一赛"
# It opens on the ring; then the loft, the time and the reason.
type_to "$shown" CHN2024-01-000999
keys_to "$shown" Tab
put_text 陈家鸽舍 "$shown"
keys_to "$shown" Tab
type_to "$shown" "2024-05-01 11:40:00"
keys_to "$shown" Tab
put_text 鸽钟漏记 "$shown"
keys_to "$shown" Return
gone "$shown" || fail "the dialog 添加归巢 stayed open"
shows 鸽钟漏记 arrivals changes 五一赛 || fail "the added bird is not logged"
shows "归巢记录：4 条" race show 五一赛 || fail "the race does not have the added bird"
shows CHN2024-01-000999 results 五一赛 || fail "the added bird is not in the results"

step "删除归巢… cancelled with Esc leaves the book as it was"
# The first bird by speed: 张家's.
keys ctrl+Home
keep_book
keys alt+e $up_to_remove Return
await_window "删除归巢：五一赛"
keys_to "$shown" Escape
gone "$shown" || fail "Esc left the dialog open"
book_as_kept || fail "the cancelled dialog changed the book"

step "删除归巢… accepted removes the bird with its reason"
keys alt+e $up_to_remove Return
await_window "删除归巢：五一赛"
put_text 误记 "$shown"
keys_to "$shown" Return
gone "$shown" || fail "the dialog 删除归巢 stayed open"
shows 误记 arrivals changes 五一赛 || fail "the removal is not logged"
shows "归巢记录：3 条" race show 五一赛 || fail "the removed bird is still in the race"

step "Ctrl+Z brings the removed bird back, logged"
keys ctrl+z
shows "归巢记录：4 条" race show 五一赛 || fail "the removed bird did not come back"
shows 撤销：误记 arrivals changes 五一赛 || fail "the undo is not logged"

step "Ctrl+V in 成绩 pastes nothing"
clip_text "$(cat "$work/bad.tsv")"
keep_book
keys ctrl+v
book_as_kept || fail "Ctrl+V in 成绩 changed the book"

step "a paste with a bad row is refused and writes nothing"
# Ctrl+Tab from 成绩 goes round to 地点, where a paste means places.
keys ctrl+Tab
keys ctrl+v
# The window's error box, titled with the program's name; Enter closes it.
await_window kongju
height=$(xwininfo -id "$shown" | awk '/Height:/ { print $2 }')
[ "$height" -lt 200 ] || fail "the refusal's box is $height px high: more than a line or two"
keys_to "$shown" Return
gone "$shown" || fail "Enter left the refusal's box open"
book_as_kept || fail "the refused paste changed the book"

step "Delete in 地点 asks first, and Enter keeps the place"
# The window is on 地点, its keys in the table. By name in
# the character order of C.UTF-8, 孙家鸽舍 is the second row.
keys ctrl+Home Down
keep_book
keys Delete
await_window 删除地点
keys_to "$shown" Return
gone "$shown" || fail "Enter left the question open"
book_as_kept || fail "the question's default answer changed the book"

step "Delete in 地点 answered 删除 takes the place, Ctrl+Z brings it back"
keys Delete
await_window 删除地点
# From the default 取消, Tab goes to 删除 and the space bar presses it.
keys_to "$shown" Tab space
gone "$shown" || fail "the question stayed open"
lacks 孙家鸽舍 places list || fail "删除 left 孙家鸽舍 in the book"
shows 陈家鸽舍 places list || fail "删除 took more than 孙家鸽舍"
keys ctrl+z
shows 孙家鸽舍 places list || fail "Ctrl+Z did not bring 孙家鸽舍 back"

step "closed as a window manager closes it"
close_window
INNER
echo "1 passed, 0 failed"
