#!/usr/bin/env bash
# Reads zelbrin.exe's resources back from the file with windres and checks them: the version
# record, Form1's menu (captions with their mnemonics, the separator, the View menu's shortcut
# keys), the icon's three images, and the manifest.
#
#   tests/windows/check_resources.sh WINDRES ZELBRIN.exe
set -euo pipefail

windres=$1
program=$2
fail() { echo "check_resources: $*" >&2; exit 1; }

rc=$("$windres" -i "$program" -O rc)
has() { grep -qF -- "$1" <<<"$rc" || fail "no '$1' in $program's resources"; }

has 'VALUE "ProductName", "Zelbrin"'
has 'VALUE "FileVersion", "1.00.0002"'
has 'VALUE "ProductVersion", "1.00.0002"'
has 'VALUE "InternalName", "zelbrin"'
has 'VALUE "OriginalFilename", "zelbrin.exe"'

# The menu in its order: File with Open, a separator and Exit; View with its zooms and their
# shortcut keys (after a tab), a separator and Plain Layers; Help with About.
menu=$(sed -n '/ MENU/,/^END/p' <<<"$rc" | grep -E 'POPUP|MENUITEM' | sed -E 's/^[[:space:]]+//; s/,.*//')
expected='POPUP "&File"
MENUITEM "&Open"
MENUITEM SEPARATOR
MENUITEM "&Exit"
POPUP "&View"
MENUITEM "Zoom &In\tCtrl++"
MENUITEM "Zoom &Out\tCtrl+-"
MENUITEM "&Actual Size\tCtrl+0"
MENUITEM "&Fit in Window\tCtrl+9"
MENUITEM SEPARATOR
MENUITEM "&Plain Layers"
POPUP "&Help"
MENUITEM "&About..."'
[ "$menu" = "$expected" ] || fail "the menu is
$menu"
# The shortcut keys themselves: Ctrl with the + and = key (VK_OEM_PLUS 187, with and without
# Shift), the keypad's + (107), - (189, keypad 109), 0 (48, keypad 96) and 9 (57, keypad 105).
accelerators=$(sed -n '/ACCELERATORS/,/^END/p' <<<"$rc" | grep -cE 'VIRTKEY' || true)
[ "$accelerators" -eq 9 ] || fail "$accelerators shortcut keys, not 9:
$(sed -n '/ACCELERATORS/,/^END/p' <<<"$rc")"

# The icon's three images, in one group: 32 x 32 in 2 colours, 32 x 32 and 16 x 16 in 16 colours
# (windres writes width, height and colour count as octal escapes).
images=$(grep -cE '^[0-9]+ 3 /\* RT_ICON \*/' <<<"$rc" || true)
[ "$images" -eq 3 ] || fail "$images icon images, not 3"
has 'Has 3 elements.'
has '"\040\040\002\000", 1, 1,'
has '"\040\040\020\000", 1, 4,'
has '"\020\020\020\000", 1, 4,'

has 'dpiAware'
echo "check_resources: version record, menu, icon and manifest as they should be"
