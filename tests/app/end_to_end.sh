#!/usr/bin/env bash
# The real program under a real X server: opens a PSD through the Open dialog with the keyboard,
# waits until the picture stops changing, compares the window's client area pixel by pixel with
# zelbrin-render's picture of the same file, opens the dialog once more and cancels it, then
# leaves through File > Exit. The program runs with an empty home folder of its own, which must
# still be empty at the end: it keeps no settings and writes no file.
#
#   end_to_end.sh ZELBRIN ZELBRIN_RENDER WORKSPACE_COLOUR_PROBE INPUT.psd
#
# It runs in an X server of its own (Xvfb).
set -euo pipefail

ZELBRIN=$1 RENDER=$2 PROBE=$3 INPUT=$4
FAILURES=/tmp/zelbrin-e2e-failure
WORK=$(mktemp -d)
PID=
cleanup() {
  if [ -n "$PID" ] && kill -0 "$PID" 2>/dev/null; then kill "$PID"; fi
  stop_x_server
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
# shellcheck source=tests/support/window_driver.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/window_driver.sh"
start_x_server

BACKGROUND=$("$PROBE")
"$RENDER" --size ${CLIENT_WIDTH}x${CLIENT_HEIGHT} --background "$BACKGROUND" "$INPUT" \
  "$WORK/expected.png"

HOME=$HOME_DIR "$ZELBRIN" &
PID=$!
FORM=$(wait_window 60 "$TITLE") || fail "the window did not appear"

open_dialog
choose_file "$INPUT"
expect_client_as_rendered 120 "once the file is open"
# The View menu's zooms, each against a plain scaling of the same picture.
expect_zooms_as_scaled

# Open once more and cancel: the dialog closes, the picture stays as it was (once the window has
# repainted where the dialog lay over it).
open_dialog
cancel_dialog
expect_client_as_rendered 60 "after Cancel"

# File > Exit ends the program with status 0.
exit_by_menu

LEFT=$(cd "$HOME_DIR" && find . -mindepth 1 | sort)
[ -z "$LEFT" ] || fail "the program wrote into its home folder: $(echo $LEFT)"
echo "end_to_end: $(basename "$INPUT") shown as zelbrin-render paints it; Cancel changed nothing;" \
  "Exit ended the program; the home folder is untouched"
