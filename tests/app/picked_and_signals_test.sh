#!/bin/sh
# The book window on a real (virtual) X display, by the keyboard: with 300
# birds home, rank 250 picked with the arrows and corrected through 编辑 →
# 更正归巢…; the next 更正归巢… is for the same bird, not for rank 1 (the new
# sheet once dropped the pick). Then a window that only read the book ended
# by SIGTERM, SIGINT and SIGHUP, and by SIGTERM with a box of its own open:
# each time it quits cleanly, with nothing from the sanitizers, and the book
# is closed, its -wal and -shm folded away, its bytes as they were. Then a
# race Ctrl+Shift+N made and nobody typed into is gone after SIGTERM. Last,
# SIGTERM while the window works a big race's sheet out on its own thread.
# Every wait polls with a time limit.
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
CSV
# R000 first home, a second apart: R249 is rank 250.
{
  echo 环号,鸽舍,归巢时间
  i=0
  while [ "$i" -lt 300 ]; do
    printf 'R%03d,王家鸽舍,2024-05-01 11:%02d:%02d\n' "$i" $((i / 60)) $((i % 60))
    i=$((i + 1))
  done
} >"$work/arrivals.csv"
"$kongju" --book "$book" places import "$work/places.csv" >/dev/null
"$kongju" --book "$book" race new 五一赛 --release-point 济南司放点 --release "2024-05-01 07:30" >/dev/null
"$kongju" --book "$book" arrivals import 五一赛 "$work/arrivals.csv" >/dev/null
# A race big enough that the window is still working its sheet out, on its
# own thread and connection, when a signal ends it.
big=$work/big.sqlite
awk 'BEGIN {
  print "环号,鸽舍,归巢时间"
  for (i = 0; i < 100000; i++)
    printf "B%06d,王家鸽舍,2024-05-01 %02d:%02d:%02d.%03d\n", i, 11 + int(i / 10000), int(i / 100) % 60, int(i / 2) % 60, i % 1000
}' >"$work/big.csv"
"$kongju" --book "$big" places import "$work/places.csv" >/dev/null
"$kongju" --book "$big" race new 大赛 --release-point 济南司放点 --release "2024-05-01 07:30" >/dev/null
"$kongju" --book "$big" arrivals import 大赛 "$work/big.csv" >/dev/null

xvfb-run -a -n 360 -s "-screen 0 1280x1024x24" sh -s "$kongju" "$closer" "$work" "$here" <<'INNER'
set -eu
export LC_ALL=C.UTF-8
kongju=$1
closer=$2
work=$3
book=$work/book.sqlite
name=picked-and-signals
pid=
. "$4/x_session.sh"
await_display

# Alt+E opens the 编辑 menu on its first item; four up, round its end
# (刷新, 参赛登记…, 删除归巢…), is 更正归巢….
up_to_edit="Up Up Up Up"

# The hand change logged for `reason` $1 names the ring $2, within $3
# seconds (30 unless told).
logged_for() {
  until=$(($(date +%s) + ${3:-30}))
  while :; do
    "$kongju" --book "$book" arrivals changes 五一赛 2>/dev/null | grep -F -- "$1" | grep -qF -- "$2" && return 0
    [ "$(date +%s)" -lt "$until" ] || return 1
    sleep 0.1
  done
}

# Corrects the picked bird's time to $1 for the reason $2 through 编辑 →
# 更正归巢…: the form opens on its reason, the time is the field before.
correct() {
  keys alt+e $up_to_edit Return
  await_window "更正归巢：五一赛"
  keys_to "$shown" shift+Tab ctrl+a
  type_to "$shown" "$1"
  keys_to "$shown" Tab
  put_text "$2" "$shown"
  keys_to "$shown" Return
  gone "$shown" || fail "the dialog 更正归巢 stayed open"
}

# Sends SIG$1 to the window's program and waits, within 30 s, for it to
# quit with nothing from the sanitizers and the exit code $2.
ended_by() {
  kill -"$1" "$pid"
  until=$(($(date +%s) + 30))
  while kill -0 "$pid" 2>/dev/null; do
    [ "$(date +%s)" -lt "$until" ] || fail "kongju still running 30 s after SIG$1"
    sleep 0.1
  done
  wait "$pid" && status=0 || status=$?
  pid=
  if grep -E 'runtime error|Sanitizer' "$work/kongju.err" >/dev/null; then
    cat "$work/kongju.err"
    fail "the sanitizers reported a fault"
  fi
  # Qt's SQL module warns of a connection used after it was closed.
  if grep -E '^QSql' "$work/kongju.err" >/dev/null; then
    cat "$work/kongju.err"
    fail "a book's connection was used after it was closed"
  fi
  [ "$status" -eq "$2" ] || { cat "$work/kongju.err"; fail "kongju exited with $status, not $2"; }
}

step "the window opens on the book"
"$kongju" --book "$book" 2>"$work/kongju.err" &
pid=$!
main=$(window_named "比赛记录 — book.sqlite") || fail "no window titled 比赛记录 — book.sqlite"
await_window "比赛记录 — book.sqlite"
# 成绩, two tabs on from 地点, with the keys in its table.
keys ctrl+Tab ctrl+Tab

step "rank 250 picked with the arrows and corrected"
# The window works its sheet out after it shows, and nothing on the X side
# says when the table is full: keys typed before land in an empty table, as
# a person's would who did not look. So the pick is looked at, as that
# person would look, by what the correction was logged for, and made again
# (with the sheet surely there by then) when it took another bird. The
# second correction, what this step is about, gets no second try.
picked=
for try in 1 2 3; do
  keys ctrl+Home
  xdotool key --clearmodifiers --delay 5 $(i=0; while [ "$i" -lt 249 ]; do printf 'Down '; i=$((i + 1)); done)
  correct "2024-05-01 11:04:0$try.500" "看错了钟$try"
  logged_for "看错了钟$try" " " || fail "the correction for 看错了钟$try is not logged"
  if logged_for "看错了钟$try" R249 1; then picked=yes; break; fi
done
[ "$picked" = yes ] || fail "the first correction is not logged for R249"

step "the next 更正归巢… is for the same bird"
correct "2024-05-01 11:04:09.750" 再看一次
logged_for 再看一次 R249 || fail "the second correction went to another bird than R249"

step "the window closes"
close_window

# The last pair ends the window while a box of its own is open (Delete in
# 成绩 with no bird picked says so in one): the box's loop ends too.
keep_book
for pair in TERM:15 INT:2 HUP:1 TERM:15; do
  signal=${pair%:*}
  step "a window that only read, ended by SIG$signal${boxed:+ with a box of its own open}, closes its book"
  "$kongju" --book "$book" 2>"$work/kongju.err" &
  pid=$!
  main=$(window_named "比赛记录 — book.sqlite") || fail "no window titled 比赛记录 — book.sqlite"
  until=$(($(date +%s) + 30))
  until [ -e "$book-wal" ] && [ -e "$book-shm" ]; do
    [ "$(date +%s)" -lt "$until" ] || fail "the window has not opened the book"
    sleep 0.1
  done
  if [ "${boxed:-}" = yes ]; then
    await_window "比赛记录 — book.sqlite"
    keys Delete
    await_window kongju
  fi
  boxed=
  [ "$signal" != HUP ] || boxed=yes
  ended_by "$signal" $((128 + ${pair#*:}))
  [ ! -e "$book-wal" ] || fail "SIG$signal left $book-wal behind"
  [ ! -e "$book-shm" ] || fail "SIG$signal left $book-shm behind"
  cmp -s "$book" "$work/kept.sqlite" || fail "SIG$signal changed the book"
done

# A race Ctrl+Shift+N made and nobody typed into once stayed in the book
# after SIGTERM, as 新比赛.
step "a new race nobody typed into goes with a window ended by SIGTERM"
"$kongju" --book "$book" 2>"$work/kongju.err" &
pid=$!
main=$(window_named "比赛记录 — book.sqlite") || fail "no window titled 比赛记录 — book.sqlite"
await_window "比赛记录 — book.sqlite"
keys ctrl+shift+n
until=$(($(date +%s) + 30))
until "$kongju" --book "$book" race list 2>/dev/null | grep -qF 新比赛; do
  [ "$(date +%s)" -lt "$until" ] || fail "Ctrl+Shift+N made no race"
  sleep 0.1
done
ended_by TERM 143
if "$kongju" --book "$book" race list | grep -F 新比赛; then
  fail "the untouched new race stayed in the book after SIGTERM"
fi
# The window's sheet is worked out on a thread of its own, over a second
# connection to the book: a signal that came while it read once ended the
# program with that connection closed under the running query (freed memory
# read). The second descriptor on the book says the reading is under way;
# should the sheet be done before the window is up to take a signal, F5
# works it out again.
step "a window ended by SIGTERM while it works its sheet out"
big=$work/big.sqlite
"$kongju" --book "$big" 2>"$work/kongju.err" &
pid=$!
main=$(window_named "比赛记录 — big.sqlite") || fail "no window titled 比赛记录 — big.sqlite"
until=$(($(date +%s) + 30))
again=$(date +%s)
until [ "$(for fd in /proc/"$pid"/fd/*; do readlink "$fd"; done 2>/dev/null | grep -cxF -- "$big")" -ge 2 ]; do
  [ "$(date +%s)" -lt "$until" ] || fail "the window was never seen working its sheet out"
  if [ "$(date +%s)" -gt "$again" ]; then
    keys F5
    again=$(date +%s)
  fi
  sleep 0.05
done
ended_by TERM 143
[ ! -e "$big-wal" ] || fail "SIGTERM left $big-wal behind"
[ ! -e "$big-shm" ] || fail "SIGTERM left $big-shm behind"
step "done"
INNER
