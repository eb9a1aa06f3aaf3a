#!/usr/bin/env bash
# zelbrin.exe under Wine in a real X server: opens a PSD through the common Open dialog with the
# keyboard (Alt+F, O, the path as Wine shows it, Enter), waits until the picture stops changing,
# compares the window's client area pixel by pixel with zelbrin-render.exe's picture of the same
# file at that size and background, checks that the window shows the program's icon, then leaves
# through File > Exit and checks the exit status 0.
#
#   window_end_to_end.sh WINE_RUN PREFIX ZELBRIN.exe ZELBRIN_RENDER.exe WORKSPACE_COLOUR.exe INPUT.psd
#
# WINE_RUN PREFIX runs a Windows program in a Wine prefix of the test's own, made on first use
# inside the build folder (cmake/wine-run.sh). Without a display of its own it runs itself again
# under xvfb-run.
set -euo pipefail

if [ -z "${ZELBRIN_E2E_INNER:-}" ]; then
  export ZELBRIN_E2E_INNER=1
  exec xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" "$0" "$@"
fi

WINE_RUN=$1 PREFIX=$2 ZELBRIN=$3 RENDER=$4 PROBE=$5 INPUT=$6
CLIENT_WIDTH=449 CLIENT_HEIGHT=343
TITLE='Zelbrin 1.0 by Harvelt'
WINESERVER=$(dirname "${ZELBRIN_WINE:-/usr/lib/wine/wine64}")/wineserver
WORK=$(mktemp -d)
PID=
cleanup() {
  if [ -n "$PID" ] && kill -0 "$PID" 2>/dev/null; then kill "$PID"; fi
  # Nothing of the prefix may outlive the X server it was shown on.
  WINEPREFIX=$PREFIX "$WINESERVER" -k 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() { echo "window_end_to_end: $*" >&2; exit 1; }
xdo() { timeout 10 xdotool "$@"; }
wine_run() { "$WINE_RUN" "$PREFIX" "$@"; }
# A path of this machine as Wine shows it: drive Z: is the root of the file system.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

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

BACKGROUND=$(wine_run "$PROBE" | tr -d '\r')
[[ "$BACKGROUND" =~ ^[0-9A-F]{6}$ ]] || fail "no workspace colour from the probe: '$BACKGROUND'"
wine_run "$RENDER" --size ${CLIENT_WIDTH}x${CLIENT_HEIGHT} --background "$BACKGROUND" \
  "$(windows_path "$INPUT")" "$(windows_path "$WORK/expected.png")"

wine_run "$ZELBRIN" &
PID=$!
FORM=$(wait_window 120 "$TITLE") || fail "the window did not appear"

# Wine hands the window's icon to the X server: its 32 x 32 and 16 x 16 images.
ICON=$(xprop -id "$FORM" _NET_WM_ICON 2>/dev/null || true)
grep -q 'Icon (32 x 32)' <<<"$ICON" || fail "the window shows no 32 x 32 icon"
grep -q 'Icon (16 x 16)' <<<"$ICON" || fail "the window shows no 16 x 16 icon"

# File > Open by its mnemonics; the dialog may need a second try while the window settles.
DIALOG=
for attempt in 1 2 3 4 5; do
  xdo windowfocus --sync "$FORM" 2>/dev/null || true
  xdo key --clearmodifiers alt+f
  sleep 0.5
  xdo key o
  if DIALOG=$(wait_window 20 'Select a PSD Image'); then break; fi
  xdo key Escape Escape
done
[ -n "$DIALOG" ] || fail "the Open dialog did not appear"

# The file name field has the focus: type the whole path, then open it.
for attempt in 1 2 3; do
  xdo windowfocus --sync "$DIALOG" 2>/dev/null || true
  xdo key ctrl+a
  xdo type --delay 30 "$(windows_path "$INPUT")"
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

# Wine leaves the caption and the frame to the window manager (there is none): the X window is
# the menu bar and, below it, the client area.
read -r WIDTH HEIGHT < <(identify -format '%w %h\n' "$WORK/current.png")
[ "$WIDTH" -eq $CLIENT_WIDTH ] || fail "the window is $WIDTH pixels wide, not $CLIENT_WIDTH"
convert "$WORK/current.png" -crop ${CLIENT_WIDTH}x${CLIENT_HEIGHT}+0+$((HEIGHT - CLIENT_HEIGHT)) \
  +repage -alpha off "$WORK/client.png"
DIFFERENT=$(compare -metric AE "$WORK/expected.png" "$WORK/client.png" "$WORK/diff.png" 2>&1 || true)
if [ "$DIFFERENT" != 0 ] || [ -n "${ZELBRIN_E2E_KEEP:-}" ]; then
  mkdir -p "${ZELBRIN_E2E_KEEP:-/tmp/zelbrin-exe-e2e-failure}"
  cp "$WORK"/*.png "${ZELBRIN_E2E_KEEP:-/tmp/zelbrin-exe-e2e-failure}/"
  [ "$DIFFERENT" = 0 ] || fail "$DIFFERENT pixels of the client area differ from zelbrin-render's picture"
fi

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
echo "window_end_to_end: $(basename "$INPUT") shown as zelbrin-render paints it; Exit ended the" \
  "program with status 0"
