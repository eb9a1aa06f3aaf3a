#!/usr/bin/env bash
# zelbrin.exe under Wine in a real X server, given its file the ways other than the Open dialog,
# and scrolled: an unknown option is a usage error shown in a box; started as `zelbrin.exe FILE` with a name that is not ASCII (the UTF-16 command
# line), a larger picture is shown at the top-left with both scroll bars, Ctrl+End and the
# horizontal wheel scroll it; made larger and small again it keeps no scroll bars over a small
# picture; files dropped on the window (WM_DROPFILES, posted by a small
# program as a file manager's drag does) open as Open opens them: a small picture after the large
# one scrolled to its end shows without scroll bars and unscrolled, also behind and after the
# Error box of a refused file; two files dropped at once are refused. Every picture is
# compared pixel for pixel with zelbrin-render.exe's. Ends by File > Exit with status 0.
#
#   window_open_ways.sh WINE_RUN PREFIX ZELBRIN.exe ZELBRIN_RENDER.exe WORKSPACE_COLOUR.exe \
#                       WINDOW_PROBE.exe LARGE.psd SMALL.psd
#
# LARGE must be larger than the window both ways; SMALL smaller. It runs in an X server of its
# own (Xvfb), with one Wine server for its prefix from start to end.
set -euo pipefail

WINE_RUN=$1 PREFIX=$2 ZELBRIN=$3 RENDER=$4 PROBE=$5 WINDOW_PROBE=$6 LARGE=$7 SMALL=$8
FAILURES=/tmp/zelbrin-exe-open-ways-failure
WORK=$(mktemp -d)
PID=

fail() { echo "window_open_ways: $*" >&2; exit 1; }
# shellcheck source=tests/support/window_driver.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/window_driver.sh"
trap end_wine_test EXIT
# Names that are not ASCII reach Wine's command line as UTF-8.
export LC_ALL=C.UTF-8
probe() { wine_run "$WINDOW_PROBE" "$@" | tr -d '\r'; }

start_x_server
"$WINE_RUN" "$PREFIX" --server

BACKGROUND=$(wine_run "$PROBE" | tr -d '\r')
[[ "$BACKGROUND" =~ ^[0-9A-F]{6}$ ]] || fail "no workspace colour from the probe: '$BACKGROUND'"
wine_run "$RENDER" --background "$BACKGROUND" "$(windows_path "$LARGE")" \
  "$(windows_path "$WORK/large.png")"
wine_run "$RENDER" --size ${CLIENT_WIDTH}x${CLIENT_HEIGHT} --background "$BACKGROUND" \
  "$(windows_path "$SMALL")" "$(windows_path "$WORK/small.png")"
read -r LARGE_WIDTH LARGE_HEIGHT < <(identify -format '%w %h\n' "$WORK/large.png")
convert -size ${CLIENT_WIDTH}x${CLIENT_HEIGHT} "xc:#$BACKGROUND" "$WORK/cleared.png"
printf 'This is not a PSD file.\n' >"$WORK/refused.psd"

# The state the probe reports must be $1.
expect_state() {
  local state
  state=$(probe state) || fail "the probe found no window"
  [ "$state" = "$1" ] || fail "$2: $state, not $1"
}
# The part of the client area the scroll bars leave, $1 x $2, against the large picture's part
# at ($3, $4).
# Waits until the window shows that part (the program paints and scrolls on its own time).
expect_large_part() {
  convert "$WORK/large.png" -crop "$1x$2+$3+$4" +repage "$WORK/part.png"
  local deadline=$((SECONDS + 120)) different=
  while :; do
    if shot "$WORK/current.png"; then
      client_area "$WORK/current.png" "$WORK/client.png"
      convert "$WORK/client.png" -crop "$1x$2+0+0" +repage "$WORK/shown.png"
      different=$(differing_pixels "$WORK/part.png" "$WORK/shown.png")
      [ "$different" = 0 ] && return 0
    fi
    [ $SECONDS -lt "$deadline" ] || break
    sleep 0.2
  done
  mkdir -p "$FAILURES"
  cp "$WORK"/*.png "$FAILURES/" 2>/dev/null || true
  fail "$5: ${different:-all} pixels differ from the large picture at $3,$4"
}
# The whole client area against picture $1.
expect_client() {
  cp "$1" "$WORK/expected.png"
  expect_client_as_rendered 120 "$2"
}

# A usage error has no console to go to: a box, and status 2 once it is dismissed.
wine_run "$ZELBRIN" --what a.psd &
PID=$!
BOX=$(wait_window 120 Zelbrin) || fail "no box for an unknown option"
xdo windowfocus --sync "$BOX" 2>/dev/null || true
xdo key Return
STATUS=0
wait "$PID" || STATUS=$?
PID=
[ "$STATUS" = 2 ] || fail "an unknown option ended with status $STATUS, not 2"

# Started with a file whose name is not ASCII.
NAMED="$WORK/Bild ü 画.psd"
cp "$LARGE" "$NAMED"
wine_run "$ZELBRIN" "$(windows_path "$NAMED")" &
PID=$!
FORM=$(wait_window 120 "$TITLE") || fail "the window did not appear"
expect_state "client 432x326 bars both" "started with a large picture"
expect_large_part 432 326 0 0 "started with a file"

# Ctrl+End: the bottom-right corner; the horizontal wheel scrolls 60 pixels a notch.
xdo windowfocus --sync "$FORM" 2>/dev/null || true
xdo key --clearmodifiers ctrl+End
expect_large_part 432 326 $((LARGE_WIDTH - 432)) $((LARGE_HEIGHT - 326)) "after Ctrl+End"
xdo key --clearmodifiers ctrl+Home
probe hwheel 120
expect_large_part 432 326 60 0 "after one notch of the horizontal wheel to the right"
probe hwheel 60
probe hwheel 60
expect_large_part 432 326 120 0 "after two half notches"
probe hwheel -120
expect_large_part 432 326 60 0 "after one notch to the left"

# Dropped after the large picture scrolled to its end: the small one, unscrolled, no bars.
xdo key --clearmodifiers ctrl+End
probe drop "$(windows_path "$SMALL")"
expect_client "$WORK/small.png" "the small picture dropped after the large one"
expect_state "client 449x343 bars none" "the small picture dropped after the large one"

# Made larger and small again: no scroll bars stay over the small picture.
probe resize 700 500
expect_state "client 700x500 bars none" "the window made larger"
probe resize $CLIENT_WIDTH $CLIENT_HEIGHT
expect_state "client 449x343 bars none" "the window made small again"
expect_client "$WORK/small.png" "the window made small again"

# The same before a refused file: no bars behind the Error box, and the cleared window after it.
probe drop "$(windows_path "$LARGE")"
expect_large_part 432 326 0 0 "the large picture dropped"
xdo windowfocus --sync "$FORM" 2>/dev/null || true
xdo key --clearmodifiers ctrl+End
expect_large_part 432 326 $((LARGE_WIDTH - 432)) $((LARGE_HEIGHT - 326)) "after Ctrl+End again"
probe drop "$(windows_path "$WORK/refused.psd")"
BOX=$(wait_window 30 Error) || fail "no Error box for the refused file"
expect_state "client 449x343 bars none" "behind the Error box"
xdo windowfocus --sync "$BOX" 2>/dev/null || true
xdo key Return
wait_gone 10 Error || fail "the Error box did not close"
expect_client "$WORK/cleared.png" "after the Error box"
expect_state "client 449x343 bars none" "after the Error box"

# Two files at once are refused: had the first been opened, its Error box would still be up when
# the one file dropped after them (served after them, from the same queue) shows.
probe drop "$(windows_path "$WORK/refused.psd")" "$(windows_path "$WORK/refused.psd")"
probe drop "$(windows_path "$SMALL")"
expect_client "$WORK/small.png" "the small picture dropped after two refused files"
if xdo search --onlyvisible --name '^Error$' >/dev/null 2>&1; then
  fail "two files dropped at once opened the first of them"
fi

exit_by_menu
echo "window_open_ways: started with a file, scrolled by keys and the horizontal wheel, dropped" \
  "files opened (and two refused) as zelbrin-render paints them; Exit ended with status 0"
