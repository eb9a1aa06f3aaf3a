#!/usr/bin/env bash
# The real program given its file the ways a desktop gives it, under a real X server: its command
# line (`zelbrin FILE`, --help, --version, usage errors), and the desktop's Open With: Zelbrin is
# installed into a scratch home's ~/.local as a user would install it, made the default for PSD
# files with Debian's xdg-utils (update-desktop-database, xdg-mime default), and `xdg-open FILE`
# must start it showing the picture. Each time the client area is compared pixel by pixel with
# zelbrin-render's picture of the file, and File > Exit ends the program with status 0.
#
#   open_with_end_to_end.sh BUILD_DIR ZELBRIN_RENDER WORKSPACE_COLOUR_PROBE DESKTOP_ID INPUT.psd
#
# It runs in an X server of its own (Xvfb).
set -euo pipefail

BUILD=$1 RENDER=$2 PROBE=$3 ID=$4 INPUT=$5
WORK=$(mktemp -d)
PID=
cleanup() {
  if [ -n "$PID" ] && kill -0 "$PID" 2>/dev/null; then kill "$PID"; fi
  stop_x_server
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() { echo "open_with_end_to_end: $*" >&2; exit 1; }
# shellcheck source=tests/support/window_driver.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/window_driver.sh"
FAILURES=/tmp/zelbrin-open-with-failure
start_x_server

# No desktop's platform theme, and a desktop xdg-open knows nothing of: its generic way, which
# reads the MIME associations and launchers of the XDG folders.
unset XDG_CURRENT_DESKTOP DESKTOP_SESSION GNOME_DESKTOP_SESSION_ID KDE_FULL_SESSION
export QT_QPA_PLATFORM=xcb QT_QPA_PLATFORMTHEME=
export HOME=$WORK/home
export XDG_DATA_HOME=$HOME/.local/share XDG_CONFIG_HOME=$HOME/.config
unset XDG_DATA_DIRS XDG_CONFIG_DIRS
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME"
export LC_ALL=C.UTF-8

# Installed as a user installs it, and found on the PATH.
cmake --install "$BUILD" --prefix "$HOME/.local" >/dev/null
export PATH=$HOME/.local/bin:$PATH
[ "$(command -v zelbrin)" = "$HOME/.local/bin/zelbrin" ] || fail "the installed zelbrin is not on the PATH"

# The command line without a window.
OUT=$(zelbrin --version) || fail "--version ended with status $?"
[ "$OUT" = "Zelbrin 1.0.2" ] || fail "--version printed '$OUT'"
OUT=$(zelbrin --help) || fail "--help ended with status $?"
[[ "$OUT" == "Usage: zelbrin [FILE]"* ]] || fail "--help printed '$OUT'"
for arguments in "--what" "a.psd b.psd"; do
  STATUS=0
  # shellcheck disable=SC2086 # the arguments are words
  zelbrin $arguments >"$WORK/out" 2>"$WORK/err" || STATUS=$?
  [ "$STATUS" = 2 ] || fail "'zelbrin $arguments' ended with status $STATUS, not 2"
  [ ! -s "$WORK/out" ] || fail "'zelbrin $arguments' printed to standard output"
  grep -q '^Usage: zelbrin \[FILE\]' "$WORK/err" || fail "'zelbrin $arguments' gave no usage"
done

BACKGROUND=$("$PROBE")
"$RENDER" --size ${CLIENT_WIDTH}x${CLIENT_HEIGHT} --background "$BACKGROUND" "$INPUT" \
  "$WORK/expected.png"
# The file under a name that is not ASCII, in a folder of its own.
mkdir "$WORK/pictures"
FILE="$WORK/pictures/Bild ü 画.psd"
cp "$INPUT" "$FILE"

# Waits for the window of the program started as $PID, compares it with the renderer's picture
# and leaves by File > Exit.
expect_shown_then_exit() {
  FORM=$(wait_window 60 "$TITLE") || fail "$1: the window did not appear"
  expect_client_as_rendered 120 "$1"
  exit_by_menu
}

zelbrin "$FILE" &
PID=$!
expect_shown_then_exit "zelbrin FILE"

# Open With: the launcher takes the file, and xdg-open runs it.
update-desktop-database "$XDG_DATA_HOME/applications"
grep -q "image/vnd.adobe.photoshop=.*$ID.desktop" "$XDG_DATA_HOME/applications/mimeinfo.cache" ||
  fail "update-desktop-database did not list the launcher for PSD files"
xdg-mime default "$ID.desktop" image/vnd.adobe.photoshop
[ "$(xdg-mime query filetype "$FILE")" = image/vnd.adobe.photoshop ] ||
  fail "xdg-mime takes the file for $(xdg-mime query filetype "$FILE")"
[ "$(xdg-mime query default image/vnd.adobe.photoshop)" = "$ID.desktop" ] ||
  fail "Zelbrin is not the default for PSD files"
# xdg-open waits for the program it started and ends with its status.
xdg-open "$FILE" &
PID=$!
expect_shown_then_exit "xdg-open FILE"
echo "open_with_end_to_end: 'zelbrin FILE' and 'xdg-open FILE' showed $(basename "$INPUT") as" \
  "zelbrin-render paints it; --help, --version and usage errors answered as they should"
