#!/usr/bin/env bash
# The real program under a real X server: opens a PSD through the Open dialog with the keyboard,
# waits until the picture stops changing, compares the window's client area pixel by pixel with
# zelbrin-render's picture of the same file, opens the dialog once more and cancels it, then
# leaves through File > Exit. The program runs with an empty home folder of its own, which must
# still be empty at the end: it keeps no settings and writes no file.
#
#   end_to_end.sh ZELBRIN ZELBRIN_RENDER WORKSPACE_COLOUR_PROBE INPUT.psd
#
# Without a display of its own it runs itself again under xvfb-run.
set -euo pipefail

if [ -z "${ZELBRIN_E2E_INNER:-}" ]; then
  export ZELBRIN_E2E_INNER=1
  exec xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" "$0" "$@"
fi

ZELBRIN=$1 RENDER=$2 PROBE=$3 INPUT=$4
CLIENT_WIDTH=449 CLIENT_HEIGHT=343
TITLE='Zelbrin 1.0 by Harvelt'
WORK=$(mktemp -d)
PID=
cleanup() {
  if [ -n "$PID" ] && kill -0 "$PID" 2>/dev/null; then kill "$PID"; fi
  rm -rf "$WORK"
}
trap cleanup EXIT

# No desktop's platform theme: Qt's own Open dialog, the same palette as the colour probe.
unset XDG_CURRENT_DESKTOP DESKTOP_SESSION GNOME_DESKTOP_SESSION_ID KDE_FULL_SESSION
export QT_QPA_PLATFORM=xcb QT_QPA_PLATFORMTHEME=

# The program's home: empty, with the per-user folders of the XDG conventions inside it.
HOME_DIR=$WORK/home
mkdir "$HOME_DIR"
unset XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME XDG_STATE_HOME

fail() { echo "end_to_end: $*" >&2; exit 1; }
# No X call may hang the test: each gets a time limit.
xdo() { timeout 10 xdotool "$@"; }

# Waits up to $1 seconds for a visible window named exactly $2; prints its id.
wait_window() {
  local deadline=$((SECONDS + $1)) id
  while [ $SECONDS -lt $deadline ]; do
    id=$(xdo search --onlyvisible --name "^$2\$" 2>/dev/null | head -n1 || true)
    if [ -n "$id" ]; then echo "$id"; return 0; fi
    sleep 0.2
  done
  return 1
}

# Waits up to $1 seconds until no visible window is named $2.
wait_gone() {
  local deadline=$((SECONDS + $1))
  while [ $SECONDS -lt $deadline ]; do
    xdo search --onlyvisible --name "^$2\$" >/dev/null 2>&1 || return 0
    sleep 0.2
  done
  return 1
}

BACKGROUND=$("$PROBE")
"$RENDER" --size ${CLIENT_WIDTH}x${CLIENT_HEIGHT} --background "$BACKGROUND" "$INPUT" \
  "$WORK/expected.png"

HOME=$HOME_DIR "$ZELBRIN" &
PID=$!
FORM=$(wait_window 60 "$TITLE") || fail "the window did not appear"

# File > Open by its mnemonics; the dialog may need a second try while the window settles.
open_dialog() {
  DIALOG=
  for attempt in 1 2 3 4 5; do
    xdo windowfocus --sync "$FORM" 2>/dev/null || true
    xdo key --clearmodifiers alt+f
    sleep 0.5
    xdo key o
    if DIALOG=$(wait_window 10 'Select a PSD Image'); then return 0; fi
    xdo key Escape Escape
  done
  fail "the Open dialog did not appear"
}
open_dialog

# The file name field has the focus: type the whole path, then open it.
for attempt in 1 2 3; do
  xdo windowfocus --sync "$DIALOG" 2>/dev/null || true
  xdo key ctrl+a
  xdo type --delay 30 "$INPUT"
  sleep 0.5
  if ! xdo search --onlyvisible --name '^Select a PSD Image$' >/dev/null 2>&1; then
    fail "the dialog closed before the file was chosen"
  fi
  xdo key Return
  if wait_gone 10 'Select a PSD Image'; then break; fi
done
wait_gone 1 'Select a PSD Image' || fail "the Open dialog did not take the file"

# The decode has ended when successive screenshots stop changing.
shot() { timeout 20 import -window "$FORM" "$1" 2>/dev/null; }
client_area() {
  convert "$1" -crop ${CLIENT_WIDTH}x${CLIENT_HEIGHT}+0+$((HEIGHT - CLIENT_HEIGHT)) +repage \
    -alpha off "$2"
}
shot "$WORK/previous.png" || fail "no screenshot of the window"
same=0
for i in $(seq 1 120); do
  sleep 0.5
  shot "$WORK/current.png" || continue
  if [ "$(compare -metric AE "$WORK/previous.png" "$WORK/current.png" null: 2>&1 || true)" = 0 ]; then
    same=$((same + 1))
    [ $same -ge 3 ] && break
  else
    same=0
  fi
  mv "$WORK/current.png" "$WORK/previous.png"
done
[ $same -ge 3 ] || fail "the window kept changing"

# The client area is the bottom of the window, below the menu bar.
read -r WIDTH HEIGHT < <(identify -format '%w %h\n' "$WORK/current.png")
[ "$WIDTH" -eq $CLIENT_WIDTH ] || fail "the window is $WIDTH pixels wide, not $CLIENT_WIDTH"
client_area "$WORK/current.png" "$WORK/client.png"
DIFFERENT=$(compare -metric AE "$WORK/expected.png" "$WORK/client.png" "$WORK/diff.png" 2>&1 || true)
if [ "$DIFFERENT" != 0 ] || [ -n "${ZELBRIN_E2E_KEEP:-}" ]; then
  mkdir -p "${ZELBRIN_E2E_KEEP:-/tmp/zelbrin-e2e-failure}"
  cp "$WORK"/*.png "${ZELBRIN_E2E_KEEP:-/tmp/zelbrin-e2e-failure}/"
  [ "$DIFFERENT" = 0 ] || fail "$DIFFERENT pixels of the client area differ from zelbrin-render's picture"
fi

# Open once more and cancel: the dialog closes, the picture stays as it was.
open_dialog
xdo windowfocus --sync "$DIALOG" 2>/dev/null || true
xdo key Escape
wait_gone 10 'Select a PSD Image' || fail "Cancel did not close the Open dialog"
sleep 0.5
shot "$WORK/cancelled.png" || fail "no screenshot of the window after Cancel"
client_area "$WORK/cancelled.png" "$WORK/client-cancelled.png"
DIFFERENT=$(compare -metric AE "$WORK/expected.png" "$WORK/client-cancelled.png" null: 2>&1 || true)
[ "$DIFFERENT" = 0 ] || fail "after Cancel, $DIFFERENT pixels of the client area changed"

# File > Exit ends the program with status 0.
for attempt in 1 2 3; do
  xdo windowfocus --sync "$FORM" 2>/dev/null || true
  xdo key --clearmodifiers alt+f
  sleep 0.5
  xdo key e
  for i in $(seq 1 50); do
    kill -0 "$PID" 2>/dev/null || break 2
    sleep 0.2
  done
done
if kill -0 "$PID" 2>/dev/null; then fail "File > Exit did not end the program"; fi
status=0
wait "$PID" || status=$?
PID=
[ $status -eq 0 ] || fail "the program ended with status $status"

LEFT=$(cd "$HOME_DIR" && find . -mindepth 1 | sort)
[ -z "$LEFT" ] || fail "the program wrote into its home folder: $(echo $LEFT)"
echo "end_to_end: $(basename "$INPUT") shown as zelbrin-render paints it; Cancel changed nothing;" \
  "Exit ended the program; the home folder is untouched"
