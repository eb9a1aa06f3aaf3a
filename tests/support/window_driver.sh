# The keyboard and the eyes of the end-to-end tests: drives a viewer window in an X server with
# xdotool and looks at it with ImageMagick, as a user would. Sourced by the Qt and the Windows
# window's end-to-end scripts, which set beforehand:
#   FORM (once the window is up), PID (the program), WORK (a scratch folder), FAILURES (where the
#   pictures of a failure are kept), and a function fail MESSAGE that ends the test; the Windows
#   window's scripts also WINE_RUN (cmake/wine-run.sh) and PREFIX (their Wine prefix).
# Every wait is for a condition (a window, a picture), bounded by a deadline that only a program
# that is stuck or wrong reaches, so that a slow, loaded machine takes longer and passes alike.

# Both windows as they start: their client area's size and their caption.
CLIENT_WIDTH=449 CLIENT_HEIGHT=343
TITLE='Zelbrin 1.0 by Harvelt'

# Starts an X server of the test's own and points DISPLAY at it; stop_x_server ends it. The server
# picks a free display number itself and tells it (-displayfd) once it takes connections, so that
# runs side by side never choose the same number and nothing is started before it is ready. It
# never resets (-noreset): by default an X server starts afresh when its last client leaves, and a
# program that connects meanwhile (the window, just after the colour probe has ended) is refused.
start_x_server() {
  local number=
  mkfifo "$WORK/display"
  Xvfb -displayfd 3 -noreset -screen 0 1024x768x24 -nolisten tcp 3>"$WORK/display" \
    2>"$WORK/xvfb.log" &
  XVFB_PID=$!
  read -r -t 60 number <"$WORK/display" || true
  if ! [[ "$number" =~ ^[0-9]+$ ]]; then
    cat "$WORK/xvfb.log" >&2
    fail "the X server did not start"
  fi
  export DISPLAY=:$number
  unset XAUTHORITY WAYLAND_DISPLAY
}
stop_x_server() {
  if [ -n "${XVFB_PID:-}" ]; then
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
    XVFB_PID=
  fi
}

# The Wine server of the Windows window's scripts' prefix, a program run in that prefix, and a
# path of this machine as Wine shows it (drive Z: is the root of the file system).
WINESERVER=$(dirname "${ZELBRIN_WINE:-/usr/lib/wine/wine64}")/wineserver
wine_run() { "$WINE_RUN" "$PREFIX" "$@"; }
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

# The EXIT trap of the Windows window's scripts: ends the program, the prefix's Wine server and
# the X server, and removes WORK.
end_wine_test() {
  if [ -n "${PID:-}" ] && kill -0 "$PID" 2>/dev/null; then kill "$PID"; fi
  # Nothing of the prefix may outlive the X server it was shown on.
  WINEPREFIX=$PREFIX "$WINESERVER" -k 2>/dev/null || true
  stop_x_server
  rm -rf "$WORK"
}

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

# The ids of the visible windows, one a line.
visible_windows() { xdo search --onlyvisible --name '.*' 2>/dev/null | sort || true; }

# Opens a menu of the menu bar by its mnemonic ($1: alt+f, alt+v, alt+h) and waits until it
# shows (a window that was not there before appears: a menu takes keys only once it is open);
# sets MENU to that window. Fails when no menu shows within 10 s.
open_menu() {
  local before deadline=$((SECONDS + 10))
  MENU=
  before=$(visible_windows)
  xdo windowfocus --sync "$FORM" 2>/dev/null || true
  xdo key --clearmodifiers "$1"
  while :; do
    MENU=$(comm -13 <(echo "$before") <(visible_windows) | sed -n 1p)
    [ -z "$MENU" ] || return 0
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.1
  done
}

# Opens menu $1 as open_menu does and chooses the item whose mnemonic is $2.
menu_item() { open_menu "$1" && xdo key "$2"; }

# The File menu's item whose mnemonic is $1.
file_menu_item() { menu_item alt+f "$1"; }

# File > Open by its mnemonics; sets DIALOG. The menu may need another try while the window
# settles after it first shows.
open_dialog() {
  DIALOG=
  for attempt in 1 2 3; do
    if file_menu_item o && DIALOG=$(wait_window 60 'Select a PSD Image'); then return 0; fi
    xdo key Escape Escape
  done
  fail "the Open dialog did not appear"
}

# The file name field of the open dialog has the focus: types the whole path $1, then opens it.
# Typing again is for keys that went elsewhere while the dialog took its focus.
choose_file() {
  for attempt in 1 2 3; do
    xdo windowfocus --sync "$DIALOG" 2>/dev/null || true
    xdo key ctrl+a
    xdo type --delay 30 "$1"
    if ! xdo search --onlyvisible --name '^Select a PSD Image$' >/dev/null 2>&1; then
      fail "the dialog closed before the file was chosen"
    fi
    xdo key Return
    if wait_gone 60 'Select a PSD Image'; then return 0; fi
  done
  fail "the Open dialog did not take the file"
}

# Escape in the open dialog: it closes and opens nothing.
cancel_dialog() {
  for attempt in 1 2 3; do
    xdo windowfocus --sync "$DIALOG" 2>/dev/null || true
    xdo key Escape
    if wait_gone 20 'Select a PSD Image'; then return 0; fi
  done
  fail "Escape did not close the Open dialog"
}

shot() { timeout 20 import -window "$FORM" "$1" 2>/dev/null; }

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

# Waits up to $1 seconds until the window's client area shows $WORK/expected.png exactly (the
# decode has painted it, the window has repainted what a dialog covered), then checks that it
# stays so; $2 says when, for the failure's message. The last screenshot is $WORK/current.png,
# its client area $WORK/client.png. On a difference, or when ZELBRIN_E2E_KEEP names a folder, the
# pictures are kept there (by default in $FAILURES).
expect_client_as_rendered() {
  local deadline=$((SECONDS + $1)) expected=$WORK/expected.png keep=${ZELBRIN_E2E_KEEP:-$FAILURES}
  local different=
  while :; do
    if shot "$WORK/current.png"; then
      client_area "$WORK/current.png" "$WORK/client.png"
      different=$(differing_pixels "$expected" "$WORK/client.png")
      if [ "$different" = 0 ]; then
        # Once shown, the picture stays: nothing paints over it afterwards.
        shot "$WORK/current.png" || fail "no screenshot of the window"
        client_area "$WORK/current.png" "$WORK/client.png"
        different=$(differing_pixels "$expected" "$WORK/client.png")
        break
      fi
    fi
    [ $SECONDS -lt "$deadline" ] || break
    sleep 0.2
  done
  if [ "$different" != 0 ] || [ -n "${ZELBRIN_E2E_KEEP:-}" ]; then
    mkdir -p "$keep"
    cp "$WORK"/*.png "$keep/"
    [ -n "$different" ] || fail "no screenshot of the window"
    [ "$different" = 0 ] || fail "$2, $different pixels of the client area differ from zelbrin-render's picture"
  fi
}

# File > Exit; the program must end with status 0.
exit_by_menu() {
  for attempt in 1 2 3; do
    if file_menu_item e; then
      for i in $(seq 1 300); do
        kill -0 "$PID" 2>/dev/null || break 2
        sleep 0.2
      done
    fi
    xdo key Escape Escape
  done
  if kill -0 "$PID" 2>/dev/null; then fail "File > Exit did not end the program"; fi
  local status=0
  wait "$PID" || status=$?
  PID=
  [ $status -eq 0 ] || fail "the program ended with status $status"
}

# Presses the View menu's shortcut keys $1 (xdotool key names, one after another, or ctrl+wheel
# for a notch of the wheel with Ctrl), goes to the picture's top-left corner (Ctrl+Home), and waits
# up to 60 s until the top-left 400 x 300 pixels of the client area (clear of any scroll bar) show
# the plain scaling of $WORK/expected.png at zoom $2 (UP/DOWN, the enlarging ones whole numbers):
# ImageMagick's -scale, the area mean, below 1, and -sample, nearest, above; beyond the picture the
# background $BACKGROUND. A pixel may be one unit off in each channel (-fuzz 0.45%: the root mean
# square of the channels' differences up to 1.15 units). On a difference, or when
# ZELBRIN_E2E_KEEP names a folder, the pictures are kept there (by default in $FAILURES).
expect_client_zoomed() {
  local keys=$1 up=${2%/*} down=${2#*/} keep=${ZELBRIN_E2E_KEEP:-$FAILURES} key width height
  local name="zoom-$up-$down" different= deadline=$((SECONDS + 60))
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
  while :; do
    if shot "$WORK/current.png"; then
      client_area "$WORK/current.png" "$WORK/$name-client.png"
      convert "$WORK/$name-client.png" -crop 400x300+0+0 +repage "$WORK/$name-shown.png"
      different=$(compare -metric AE -fuzz 0.45% "$WORK/$name-expected.png" \
        "$WORK/$name-shown.png" null: 2>&1 || true)
      [ "$different" = 0 ] && break
    fi
    [ $SECONDS -lt "$deadline" ] || break
    sleep 0.2
  done
  if [ "$different" != 0 ] || [ -n "${ZELBRIN_E2E_KEEP:-}" ]; then
    mkdir -p "$keep"
    cp "$WORK"/*.png "$keep/"
    [ -n "$different" ] || fail "no screenshot of the window"
    [ "$different" = 0 ] || fail "at zoom $up/$down, $different pixels differ from the plain scaling"
  fi
}

# Every zoom of the View menu's tests, from Actual Size: 2/3 and 1/8 (the area mean), 1 again,
# 3 and 16 (squares), Fit in Window, which fits the client-sized picture at 1, two notches of the
# wheel with Ctrl to 2, and Actual Size again.
expect_zooms_as_scaled() {
  expect_client_zoomed "ctrl+minus" 2/3
  expect_client_zoomed "ctrl+minus ctrl+minus ctrl+minus" 1/8
  expect_client_zoomed "ctrl+0" 1/1
  expect_client_zoomed "ctrl+equal ctrl+plus ctrl+equal" 3/1
  expect_client_zoomed "ctrl+plus ctrl+equal ctrl+plus ctrl+equal ctrl+plus" 16/1
  expect_client_zoomed "ctrl+9" 1/1
  expect_client_zoomed "ctrl+wheel ctrl+wheel" 2/1
  expect_client_zoomed "ctrl+0" 1/1
}
