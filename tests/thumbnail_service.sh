#!/usr/bin/env bash
# The desktop's thumbnail service makes thumbnails of PSD files with the installed renderer:
# GNOME's thumbnail factory (GnomeDesktop.DesktopThumbnailFactory through python3-gi) finds
# zelbrin.thumbnailer in XDG_DATA_DIRS, runs `zelbrin-render --thumbnail` inside its bubblewrap
# sandbox, and stores the thumbnail; the stored picture must equal the renderer's own thumbnail at
# that size, and a refused file must give none.
#
# The sandbox shows the system's folders and the file alone, so the build is installed into a
# prefix under /usr/local (which needs root, as CI has); the rest of the test lives in a temporary
# home folder.
#
#   thumbnail_service.sh BUILD_DIR CORPUS_DIR
set -euo pipefail
BUILD=$1 CORPUS=$2
fail() { echo "thumbnail_service: $*" >&2; exit 1; }

[ -x /usr/bin/bwrap ] || fail "bubblewrap is not installed (build.sh installs it)"
PREFIX=$(mktemp -d /usr/local/lib/zelbrin-thumbnail-test.XXXXXX) ||
  fail "cannot make a prefix under /usr/local/lib, where the thumbnailer's sandbox can see it: run as root"
HOME_DIR=$(mktemp -d)
trap 'rm -rf "$PREFIX" "$HOME_DIR"' EXIT
chmod 755 "$PREFIX"

cmake --install "$BUILD" --prefix "$PREFIX" >/dev/null
ENTRY=$PREFIX/share/thumbnailers/zelbrin.thumbnailer
[ -f "$ENTRY" ] || fail "share/thumbnailers/zelbrin.thumbnailer is not installed"
[ -x "$PREFIX/bin/zelbrin-render" ] || fail "bin/zelbrin-render is not installed"
grep -qx 'Exec=zelbrin-render --thumbnail %s %i %o' "$ENTRY" || fail "Exec is not the renderer's thumbnail command"
# Every name shared-mime-info gives PSD files is offered.
MIME=$(sed -n 's/^MimeType=//p' "$ENTRY")
for type in image/vnd.adobe.photoshop image/psd image/x-psd image/photoshop image/x-photoshop \
  application/photoshop application/x-photoshop; do
  case ";$MIME" in *";$type;"*) ;; *) fail "MimeType lacks $type" ;; esac
done

# The documents: a large composite, layered ones, and a refused one, in a folder of their own.
DOCS=$HOME_DIR/documents
mkdir -p "$DOCS"
cp "$CORPUS/0layers.psd" "$CORPUS/hidden-layer.psd" "$CORPUS/gimp-rgb-layers-rle.psd" \
  "$CORPUS/sketchbook.psd" "$DOCS/"
printf '8BPX this is no PSD file' >"$DOCS/refused.psd"

export HOME=$HOME_DIR XDG_CACHE_HOME=$HOME_DIR/cache XDG_DATA_HOME=$HOME_DIR/data
export XDG_CONFIG_HOME=$HOME_DIR/config XDG_DATA_DIRS=$PREFIX/share:/usr/share
export PATH=$PREFIX/bin:$PATH
unset DISPLAY WAYLAND_DISPLAY
# In a sanitizer build: LeakSanitizer stops the program's threads with ptrace, which the sandbox's
# system call filter forbids, so leaks are left to the renderer's tests outside the sandbox.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0

/usr/bin/python3 - "$DOCS" "$PREFIX/bin/zelbrin-render" <<'EOF'
import os
import subprocess
import sys
import tempfile

import gi

gi.require_version("GnomeDesktop", "3.0")
gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf, Gio, GnomeDesktop

docs, render = sys.argv[1], sys.argv[2]
mime = "image/vnd.adobe.photoshop"
failures = []


def rgb_rows(pixbuf):
    """The picture's rows as RGB bytes, whether or not it has alpha."""
    data = pixbuf.get_pixels()
    channels, stride = pixbuf.get_n_channels(), pixbuf.get_rowstride()
    rows = []
    for y in range(pixbuf.get_height()):
        row = data[y * stride : y * stride + pixbuf.get_width() * channels]
        if channels == 4:
            if any(a != 255 for a in row[3::4]):
                failures.append("a stored thumbnail has translucent pixels")
            row = bytes(b for i, b in enumerate(row) if i % 4 != 3)
        rows.append(bytes(row))
    return rows


for size_name, size in (("NORMAL", 128), ("LARGE", 256)):
    factory = GnomeDesktop.DesktopThumbnailFactory.new(
        getattr(GnomeDesktop.DesktopThumbnailSize, size_name))
    for name in ("0layers.psd", "hidden-layer.psd", "gimp-rgb-layers-rle.psd", "sketchbook.psd"):
        path = os.path.join(docs, name)
        uri = Gio.File.new_for_path(path).get_uri()
        mtime = int(os.stat(path).st_mtime)
        if not factory.can_thumbnail(uri, mime, mtime):
            failures.append(f"the factory offers no thumbnailer for {name}")
            continue
        picture = factory.generate_thumbnail(uri, mime, None)
        factory.save_thumbnail(picture, uri, mtime, None)
        stored = factory.lookup(uri, mtime)
        if stored is None:
            failures.append(f"no thumbnail stored for {name} at {size}")
            continue
        with tempfile.TemporaryDirectory() as out:
            own = os.path.join(out, "own.png")
            subprocess.run([render, "--thumbnail", str(size), path, own], check=True)
            want = GdkPixbuf.Pixbuf.new_from_file(own)
        got = GdkPixbuf.Pixbuf.new_from_file(stored)
        if (got.get_width(), got.get_height()) != (want.get_width(), want.get_height()):
            failures.append(f"{name} at {size}: stored {got.get_width()}x{got.get_height()}, "
                            f"the renderer's {want.get_width()}x{want.get_height()}")
        elif rgb_rows(got) != rgb_rows(want):
            failures.append(f"{name} at {size}: the stored pixels differ from the renderer's")
        else:
            print(f"thumbnail_service: {name} at {size}: {got.get_width()}x{got.get_height()}, "
                  "stored as the renderer made it")

    refused = os.path.join(docs, "refused.psd")
    uri = Gio.File.new_for_path(refused).get_uri()
    try:
        picture = factory.generate_thumbnail(uri, mime, None)
    except Exception:  # the factory reports the thumbnailer's failure as an error
        picture = None
    if picture is not None:
        failures.append("the refused file was given a thumbnail")

for failure in failures:
    print("thumbnail_service: " + failure, file=sys.stderr)
sys.exit(1 if failures else 0)
EOF
