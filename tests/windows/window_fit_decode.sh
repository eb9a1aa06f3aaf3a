#!/usr/bin/env bash
# zelbrin.exe under Wine in a real X server, watching one long decode at Fit in Window. Fit in
# Window is chosen from the View menu by the keyboard, then a tall document that takes seconds to
# paint (slow_document.exe) is opened through the Open dialog: screenshots of the client area
# show the picture growing, fitted (it narrows as Fit follows the growing extent down the zoom
# ladder, and grows downwards at each zoom), Help > About opens its box in the middle of the
# decode, and at the end the client area is the plain scaling of zelbrin-render.exe's picture at
# 1/64, the largest step at most 1 at which 12000 rows fit the client area's 343. A second run
# chooses File > Exit in the middle of the decode: the program ends with status 0 there.
#
#   window_fit_decode.sh WINE_RUN PREFIX ZELBRIN.exe ZELBRIN_RENDER.exe WORKSPACE_COLOUR.exe \
#                        SLOW_DOCUMENT.exe
#
# A decode serves the window's events every 32 rows and goes on only when they are served: while
# a menu or a box of the window is open it waits. What a screenshot shows while the About box
# or the File menu is up is therefore what the decode had painted when that command came: a
# part of the picture says it came in the middle of the decode. It runs in an X server of its
# own (Xvfb), with one Wine server for its prefix from start to end.
set -euo pipefail

WINE_RUN=$1 PREFIX=$2 ZELBRIN=$3 RENDER=$4 PROBE=$5 SLOW_DOCUMENT=$6
FAILURES=/tmp/zelbrin-exe-fit-decode-failure
WORK=$(mktemp -d)
PID=

# The pictures of a failure are kept.
fail() {
  echo "window_fit_decode: $*" >&2
  mkdir -p "$FAILURES"
  cp "$WORK"/*.png "$FAILURES/" 2>/dev/null || true
  exit 1
}
# shellcheck source=tests/support/window_driver.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/window_driver.sh"
trap end_wine_test EXIT

# Where the painted part of client area $1 reaches, as "WIDTH BOTTOM": the columns and the rows
# (from the client area's top) that its pixels other than the workspace colour take, looking only
# at the rows from $2 down (below a menu that is open) and at the columns left of 240 (the picture
# is at most 225 wide when fitted, and a box centred on the screen lies to the right of them);
# "0 0" when nothing is painted there. The picture lies at the top-left corner.
PART_COLUMNS=240
painted_part() {
  local box
  box=$(convert "$1" -crop "${PART_COLUMNS}x$((CLIENT_HEIGHT - $2))+0+$2" +repage \
    -bordercolor "#$BACKGROUND" -border 1 -format '%@' info: 2>/dev/null)
  # ImageMagick's box of what differs from the border, 0x0 when nothing does.
  if ! [[ "$box" =~ ^([1-9][0-9]*)x([1-9][0-9]*)\+([0-9]+)\+([0-9]+)$ ]]; then
    echo "0 0"
  else
    echo "$((BASH_REMATCH[3] - 1 + BASH_REMATCH[1])) $(($2 + BASH_REMATCH[4] - 1 + BASH_REMATCH[2]))"
  fi
}

# True when painted part $2 is further into the decode than $1: narrower (Fit has gone down the
# ladder, which it does only when the picture outgrows the zoom), or as wide and taller.
further() {
  local width bottom later_width later_bottom
  read -r width bottom <<<"$1"
  read -r later_width later_bottom <<<"$2"
  [ "$later_width" -lt "$width" ] || { [ "$later_width" -eq "$width" ] && [ "$later_bottom" -gt "$bottom" ]; }
}

# A screenshot's painted part from row $1 down, into PART; false when there was no screenshot.
look() {
  shot "$WORK/current.png" || return 1
  client_area "$WORK/current.png" "$WORK/client.png"
  PART=$(painted_part "$WORK/client.png" "$1")
}

# A painted part of the decode in the middle: something, fitted, not all of the picture.
expect_midway() {
  [ "$PART" != "0 0" ] || fail "$1: nothing painted"
  local width bottom
  read -r width bottom <<<"$PART"
  [ "$width" -lt "$PART_COLUMNS" ] || fail "$1: the picture is not fitted ($PART)"
  [ "$PART" != "$WHOLE" ] || fail "$1: the picture was already whole"
}

# Starts zelbrin.exe, chooses View > Fit in Window by its mnemonics, then opens the slow
# document through the Open dialog.
start_fitted_decode() {
  wine_run "$ZELBRIN" &
  PID=$!
  FORM=$(wait_window 120 "$TITLE") || fail "the window did not appear"
  # The menu may need another try while the window settles after it first shows.
  for attempt in 1 2 3; do
    if menu_item alt+v f; then break; fi
    [ "$attempt" -lt 3 ] || fail "the View menu did not open"
    xdo key Escape Escape
  done
  open_dialog
  choose_file "$(windows_path "$WORK/slow.psd")"
}

# Waits up to 120 s for a screenshot whose painted part reaches row $1 or further down, which
# must be a part in the middle of the decode ($2 says when, for the failure's message).
wait_painted() {
  local deadline=$((SECONDS + 120)) width bottom
  while :; do
    if look 0 && [ "$PART" != "0 0" ]; then
      read -r width bottom <<<"$PART"
      if [ "$bottom" -ge "$1" ]; then
        expect_midway "$2"
        return 0
      fi
    fi
    [ $SECONDS -lt $deadline ] || fail "$2: nothing painted down to row $1"
    sleep 0.1
  done
}

start_x_server
"$WINE_RUN" "$PREFIX" --server

BACKGROUND=$(wine_run "$PROBE" | tr -d '\r')
[[ "$BACKGROUND" =~ ^[0-9A-F]{6}$ ]] || fail "no workspace colour from the probe: '$BACKGROUND'"
wine_run "$SLOW_DOCUMENT" "$(windows_path "$WORK/slow.psd")"
wine_run "$RENDER" --background "$BACKGROUND" "$(windows_path "$WORK/slow.psd")" \
  "$(windows_path "$WORK/expected.png")"
read -r PICTURE_WIDTH PICTURE_HEIGHT < <(identify -format '%w %h\n' "$WORK/expected.png")
[ "$PICTURE_WIDTH $PICTURE_HEIGHT" = "900 12000" ] ||
  fail "the slow document is $PICTURE_WIDTH x $PICTURE_HEIGHT, not 900 x 12000"
# The whole picture as the client area shows it at 1/64: 15 x 188 pixels, the area means.
convert "$WORK/expected.png" -background "#$BACKGROUND" -gravity NorthWest -extent 960x12032 \
  -scale 15x188! -extent ${CLIENT_WIDTH}x${CLIENT_HEIGHT} +repage "$WORK/whole.png"
WHOLE=$(painted_part "$WORK/whole.png" 0)
[ "$WHOLE" = "15 188" ] || fail "the whole picture at 1/64 paints $WHOLE, not 15 x 188"

# Watched: two screenshots, each of a part of the picture, the later one further into it.
start_fitted_decode
wait_painted 1 "the first screenshot of the decode"
FIRST=$PART
DEADLINE=$((SECONDS + 120))
until look 0 && further "$FIRST" "$PART"; do
  [ $SECONDS -lt $DEADLINE ] || fail "the picture was not seen growing from $FIRST (last $PART)"
  sleep 0.1
done
expect_midway "the second screenshot of the decode"
SECOND=$PART

# Help > About in the middle of it: the box comes while the picture is still a part.
for attempt in 1 2 3; do
  if menu_item alt+h a && BOX=$(wait_window 30 'About Zelbrin'); then break; fi
  BOX=
  xdo key Escape Escape
done
[ -n "$BOX" ] || fail "Help > About showed no box during the decode"
look 0 || fail "no screenshot behind the About box"
expect_midway "behind the About box"
[ "$PART" = "$SECOND" ] || further "$SECOND" "$PART" ||
  fail "the picture went from $SECOND back to $PART behind the About box"
BEHIND_ABOUT=$PART
for attempt in 1 2 3; do
  xdo windowfocus --sync "$BOX" 2>/dev/null || true
  xdo key Return
  if wait_gone 20 'About Zelbrin'; then break; fi
  [ "$attempt" -lt 3 ] || fail "Enter did not close the About box"
done

# The decode goes on to its end: all of the picture at 1/64.
expect_client_zoomed "" 1/64
exit_by_menu
echo "window_fit_decode: fitted decode seen at $FIRST, $SECOND and $BEHIND_ABOUT (width bottom)," \
  "About answered in the middle, the end at 1/64 as scaled"

# File > Exit in the middle of a decode: once the menu is open the decode waits, so a part of the
# picture behind the menu says that Exit is chosen before the decode ends.
start_fitted_decode
# Once the picture's first band is whole it reaches row 125 (500 rows at 1/4) and at every zoom
# after at least row 171 (the 343 rows that outgrew the zoom before, halved): below the menu.
wait_painted 100 "the decode before Exit"
open_menu alt+f || fail "the File menu did not open during the decode"
# The rows the menu covers, from the client area's top.
eval "$(xdotool getwindowgeometry --shell "$MENU" | sed 's/^/MENU_/')"
eval "$(xdotool getwindowgeometry --shell "$FORM" | sed 's/^/FORM_/')"
MENU_ROWS=$((MENU_Y + MENU_HEIGHT - (FORM_Y + FORM_HEIGHT - CLIENT_HEIGHT)))
[ "$MENU_ROWS" -lt 100 ] || fail "the File menu covers $MENU_ROWS rows of the client area"
DEADLINE=$((SECONDS + 60))
until look "$MENU_ROWS"; do
  [ $SECONDS -lt $DEADLINE ] || fail "no screenshot with the File menu open"
  sleep 0.1
done
expect_midway "behind the File menu"
BEHIND_MENU=$PART
xdo key e
DEADLINE=$((SECONDS + 60))
while kill -0 "$PID" 2>/dev/null; do
  [ $SECONDS -lt $DEADLINE ] || fail "File > Exit during the decode did not end the program"
  # Until the window is gone, it shows no more of the picture than behind the menu. A window that
  # is gone is not looked at: import would wait for a click to choose another one.
  if timeout 10 xwininfo -id "$FORM" >/dev/null 2>&1 && look "$MENU_ROWS" &&
    further "$BEHIND_MENU" "$PART"; then
    fail "the decode went on after File > Exit: $BEHIND_MENU, then $PART"
  fi
  sleep 0.1
done
STATUS=0
wait "$PID" || STATUS=$?
PID=
[ $STATUS -eq 0 ] || fail "File > Exit during the decode ended the program with status $STATUS"
echo "window_fit_decode: File > Exit chosen at $BEHIND_MENU (width bottom below the menu) ended" \
  "the program with status 0"
