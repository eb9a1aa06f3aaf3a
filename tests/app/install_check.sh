#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks what a desktop needs: the program, a valid
# launcher entry that takes one file and offers itself for PSD files under every name the
# system's MIME database knows for them, and the icon in hicolor at 16, 32 and 48 pixels.
#
#   install_check.sh BUILD_DIR DESKTOP_ID
set -euo pipefail
BUILD=$1 ID=$2
PREFIX=$(mktemp -d)
trap 'rm -rf "$PREFIX"' EXIT
fail() { echo "install_check: $*" >&2; exit 1; }

cmake --install "$BUILD" --prefix "$PREFIX" >/dev/null
[ -x "$PREFIX/bin/zelbrin" ] || fail "bin/zelbrin is missing"
ENTRY="$PREFIX/share/applications/$ID.desktop"
[ -f "$ENTRY" ] || fail "share/applications/$ID.desktop is missing"
desktop-file-validate "$ENTRY" || fail "the installed entry is not valid"
grep -qx 'Categories=Graphics;Viewer;' "$ENTRY" || fail "Categories is not Graphics;Viewer;"
grep -qx 'Exec=zelbrin %f' "$ENTRY" || fail "Exec is not the program with one file"
# The PSD type and each alias of it in shared-mime-info's database, in any order.
PSD=image/vnd.adobe.photoshop
ALIASES=/usr/share/mime/aliases
[ -f "$ALIASES" ] || fail "no MIME database at $ALIASES (shared-mime-info)"
WANTED=$( { echo "$PSD"; awk -v psd="$PSD" '$2 == psd { print $1 }' "$ALIASES"; } | sort)
[ "$(wc -l <<<"$WANTED")" -gt 1 ] || fail "the MIME database knows no alias of $PSD"
OFFERED=$(sed -n 's/^MimeType=//p' "$ENTRY" | tr ';' '\n' | sed '/^$/d' | sort)
[ "$OFFERED" = "$WANTED" ] || fail "MimeType offers
$OFFERED
and not
$WANTED"
ICON=$(sed -n 's/^Icon=//p' "$ENTRY")
[ "$ICON" = "$ID" ] || fail "Icon=$ICON does not name the installed icon $ID"
for side in 16 32 48; do
  FILE="$PREFIX/share/icons/hicolor/${side}x${side}/apps/$ID.png"
  [ -f "$FILE" ] || fail "the ${side}x${side} icon is missing"
  [ "$(identify -format '%wx%h' "$FILE")" = "${side}x${side}" ] || fail "$FILE is not ${side}x${side}"
done
echo "install_check: program, launcher for PSD files and icons installed under a relative prefix"
