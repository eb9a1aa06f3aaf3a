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
# inside the build folder (cmake/wine-run.sh), with one Wine server for the whole test. It runs in
# an X server of its own (Xvfb).
set -euo pipefail

WINE_RUN=$1 PREFIX=$2 ZELBRIN=$3 RENDER=$4 PROBE=$5 INPUT=$6
FAILURES=/tmp/zelbrin-exe-e2e-failure
WORK=$(mktemp -d)
PID=

fail() { echo "window_end_to_end: $*" >&2; exit 1; }
# shellcheck source=tests/support/window_driver.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/window_driver.sh"
trap end_wine_test EXIT

start_x_server
# The prefix is made on first use; then one server stays until the end, so that the programs
# started one after another never meet a server that is shutting down.
"$WINE_RUN" "$PREFIX" --server

BACKGROUND=$(wine_run "$PROBE" | tr -d '\r')
[[ "$BACKGROUND" =~ ^[0-9A-F]{6}$ ]] || fail "no workspace colour from the probe: '$BACKGROUND'"
wine_run "$RENDER" --size ${CLIENT_WIDTH}x${CLIENT_HEIGHT} --background "$BACKGROUND" \
  "$(windows_path "$INPUT")" "$(windows_path "$WORK/expected.png")"

wine_run "$ZELBRIN" &
PID=$!
FORM=$(wait_window 120 "$TITLE") || fail "the window did not appear"

# Wine hands the window's icon to the X server: its 32 x 32 and 16 x 16 images.
for i in $(seq 1 100); do
  ICON=$(timeout 10 xprop -id "$FORM" _NET_WM_ICON 2>/dev/null || true)
  grep -q 'Icon (32 x 32)' <<<"$ICON" && grep -q 'Icon (16 x 16)' <<<"$ICON" && break
  sleep 0.2
done
grep -q 'Icon (32 x 32)' <<<"$ICON" || fail "the window shows no 32 x 32 icon"
grep -q 'Icon (16 x 16)' <<<"$ICON" || fail "the window shows no 16 x 16 icon"

open_dialog
choose_file "$(windows_path "$INPUT")"
expect_client_as_rendered 120 "once the file is open"
# The View menu's zooms, each against a plain scaling of the same picture.
expect_zooms_as_scaled

# File > Exit ends the program with status 0.
exit_by_menu
echo "window_end_to_end: $(basename "$INPUT") shown as zelbrin-render paints it; Exit ended the" \
  "program with status 0"
