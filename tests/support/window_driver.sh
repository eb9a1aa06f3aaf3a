# The keyboard and the eyes of the end-to-end tests: drives a viewer window in an X server with
# xdotool and looks at it with ImageMagick, as a user would. Sourced by the Qt and the Windows
# window's end-to-end scripts, which set beforehand:
#   FORM (once the window is up), PID (the program), WORK (a scratch folder),
#   CLIENT_WIDTH, CLIENT_HEIGHT, and a function fail MESSAGE that ends the test.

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

# File > Open by its mnemonics, waiting up to $1 seconds each try for the dialog; sets DIALOG. The
# dialog may need a second try while the window settles.
open_dialog() {
  DIALOG=
  for attempt in 1 2 3 4 5; do
    xdo windowfocus --sync "$FORM" 2>/dev/null || true
    xdo key --clearmodifiers alt+f
    sleep 0.5
    xdo key o
    if DIALOG=$(wait_window "$1" 'Select a PSD Image'); then return 0; fi
    xdo key Escape Escape
  done
  fail "the Open dialog did not appear"
}

# The file name field of the open dialog has the focus: types the whole path $1, then opens it.
choose_file() {
  for attempt in 1 2 3; do
    xdo windowfocus --sync "$DIALOG" 2>/dev/null || true
    xdo key ctrl+a
    xdo type --delay 30 "$1"
    sleep 0.5
    if ! xdo search --onlyvisible --name '^Select a PSD Image$' >/dev/null 2>&1; then
      fail "the dialog closed before the file was chosen"
    fi
    xdo key Return
    if wait_gone 10 'Select a PSD Image'; then break; fi
  done
  wait_gone 1 'Select a PSD Image' || fail "the Open dialog did not take the file"
}

shot() { timeout 20 import -window "$FORM" "$1" 2>/dev/null; }

# Waits until successive screenshots stop changing (the decode has ended); the last one is
# $WORK/current.png.
wait_until_still() {
  shot "$WORK/previous.png" || fail "no screenshot of the window"
  local same=0
  for i in $(seq 1 120); do
    sleep 0.5
    shot "$WORK/current.png" || continue
    if [ "$(compare -metric AE "$WORK/previous.png" "$WORK/current.png" null: 2>&1 || true)" = 0 ]; then
      same=$((same + 1))
      [ $same -ge 3 ] && return 0
    else
      same=0
    fi
    mv "$WORK/current.png" "$WORK/previous.png"
  done
  fail "the window kept changing"
}

# The client area of screenshot $1 into $2: the bottom of the window, below the menu bar (neither
# window has a frame of its own under an X server without a window manager).
client_area() {
  local width height
  read -r width height < <(identify -format '%w %h\n' "$1")
  [ "$width" -eq "$CLIENT_WIDTH" ] || fail "the window is $width pixels wide, not $CLIENT_WIDTH"
  convert "$1" -crop "${CLIENT_WIDTH}x${CLIENT_HEIGHT}+0+$((height - CLIENT_HEIGHT))" +repage \
    -alpha off "$2"
}

# The pixels of picture $1 that differ from picture $2.
differing_pixels() { compare -metric AE "$1" "$2" null: 2>&1 || true; }

# Compares the client area of $WORK/current.png with $WORK/expected.png; on a difference, or when
# ZELBRIN_E2E_KEEP names a folder, the pictures are kept there (by default in $1).
expect_client_as_rendered() {
  client_area "$WORK/current.png" "$WORK/client.png"
  local different keep=${ZELBRIN_E2E_KEEP:-$1}
  different=$(differing_pixels "$WORK/expected.png" "$WORK/client.png")
  if [ "$different" != 0 ] || [ -n "${ZELBRIN_E2E_KEEP:-}" ]; then
    mkdir -p "$keep"
    cp "$WORK"/*.png "$keep/"
    [ "$different" = 0 ] || fail "$different pixels of the client area differ from zelbrin-render's picture"
  fi
}

# File > Exit; the program must end with status 0.
exit_by_menu() {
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
  local status=0
  wait "$PID" || status=$?
  PID=
  [ $status -eq 0 ] || fail "the program ended with status $status"
}

# Presses the View menu's shortcut keys $1 (xdotool key names, one after another, or ctrl+wheel
# for a notch of the wheel with Ctrl), goes to the
# picture's top-left corner (Ctrl+Home), waits until the window is still, and compares the top-left
# 400 x 300 pixels of the client area (clear of any scroll bar) with the plain scaling of
# $WORK/expected.png at zoom $2 (UP/DOWN, the enlarging ones whole numbers): ImageMagick's -scale,
# the area mean, below 1, and -sample, nearest, above; beyond the picture the background
# $BACKGROUND. A pixel may be one unit off in each channel (-fuzz 0.45%: the root mean square of
# the channels' differences up to 1.15 units). On a difference the pictures are kept in $3.
expect_client_zoomed() {
  local keys=$1 up=${2%/*} down=${2#*/} keep=${ZELBRIN_E2E_KEEP:-$3} key width height different
  local name="zoom-$up-$down"
  for key in $keys; do
    xdo windowfocus --sync "$FORM" 2>/dev/null || true
    if [ "$key" = ctrl+wheel ]; then
      # A notch of the wheel away from the user, with Ctrl held, over the client area.
      xdo mousemove --window "$FORM" 200 200
      xdo keydown ctrl
      xdo click 4
      xdo keyup ctrl
    else
      xdo key --clearmodifiers "$key"
    fi
    sleep 0.3
  done
  xdo key --clearmodifiers ctrl+Home
  wait_until_still
  client_area "$WORK/current.png" "$WORK/$name-client.png"
  read -r width height < <(identify -format '%w %h\n' "$WORK/expected.png")
  if [ "$up" -lt "$down" ]; then
    # Padded with the background to whole blocks of the zoom, then averaged block by block.
    local padWidth=$(( (width + down - 1) / down * down )) padHeight=$(( (height + down - 1) / down * down ))
    convert "$WORK/expected.png" -background "#$BACKGROUND" -gravity NorthWest \
      -extent ${padWidth}x${padHeight} -scale $((padWidth * up / down))x$((padHeight * up / down))! \
      -extent 400x300 +repage "$WORK/$name-expected.png"
  else
    local factor=$((up / down))
    convert "$WORK/expected.png" -crop $((400 / factor + 1))x$((300 / factor + 1))+0+0 +repage \
      -sample $(( (400 / factor + 1) * factor ))x$(( (300 / factor + 1) * factor ))! \
      -crop 400x300+0+0 +repage "$WORK/$name-expected.png"
  fi
  convert "$WORK/$name-client.png" -crop 400x300+0+0 +repage "$WORK/$name-shown.png"
  different=$(compare -metric AE -fuzz 0.45% "$WORK/$name-expected.png" "$WORK/$name-shown.png" \
    null: 2>&1 || true)
  if [ "$different" != 0 ] || [ -n "${ZELBRIN_E2E_KEEP:-}" ]; then
    mkdir -p "$keep"
    cp "$WORK"/*.png "$keep/"
    [ "$different" = 0 ] || fail "at zoom $up/$down, $different pixels differ from the plain scaling"
  fi
}

# Every zoom of the View menu's tests, from Actual Size: 2/3 and 1/8 (the area mean), 1 again,
# 3 and 16 (squares), Fit in Window, which fits the client-sized picture at 1, two notches of the
# wheel with Ctrl to 2, and Actual Size again.
expect_zooms_as_scaled() {
  expect_client_zoomed "ctrl+minus" 2/3 "$1"
  expect_client_zoomed "ctrl+minus ctrl+minus ctrl+minus" 1/8 "$1"
  expect_client_zoomed "ctrl+0" 1/1 "$1"
  expect_client_zoomed "ctrl+equal ctrl+plus ctrl+equal" 3/1 "$1"
  expect_client_zoomed "ctrl+plus ctrl+equal ctrl+plus ctrl+equal ctrl+plus" 16/1 "$1"
  expect_client_zoomed "ctrl+9" 1/1 "$1"
  expect_client_zoomed "ctrl+wheel ctrl+wheel" 2/1 "$1"
  expect_client_zoomed "ctrl+0" 1/1 "$1"
}
