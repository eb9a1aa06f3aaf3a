#!/usr/bin/env bash
# The Windows renderer under Wine against the Linux one on every file of the corpus (and a copy of
# one cut short): with the same arguments both must give the same exit status, the same standard
# output and error, byte for byte, and PNGs of the same size and pixels. The files are named
# relative to the corpus folder, so that messages that name them read the same on both.
#
#   tests/windows/compare_renderers.sh LINUX_RENDER WINDOWS_RENDER.exe CORPUS OUT_DIR RUNNER...
# RUNNER... runs a Windows program (cmake/wine-run.sh PREFIX).
set -euo pipefail

linux=$1
windows=$2
corpus=$3
out=$4
shift 4
runner=("$@")

if [ ! -x "$linux" ]; then
  echo "compare_renderers: no Linux renderer at '$linux' (configure with -DZELBRIN_HOST_RENDER=...;" \
    "./build.sh test builds it first)" >&2
  exit 1
fi
rm -rf "$out"
mkdir -p "$out"
cp "$corpus"/*.psd "$out/"
head -c 20000 "$corpus/gimp-rgb-layers-rle.psd" >"$out/cut-short.psd"
cd "$out"

# The size and background the corpus's expectations give each file.
declare -A expected
while IFS=$'\t' read -r name size background _; do
  [ "$name" = name ] || expected[$name]="--size $size --background $background"
done <"$corpus/EXPECTED.tsv"

# Same size, and ImageMagick counts no pixel that differs.
same_pixels() {
  local differing
  [ "$(identify -format '%w %h' "$1")" = "$(identify -format '%w %h' "$2")" ] &&
    differing=$(compare -metric AE "$1" "$2" null: 2>&1) && [ "$differing" = 0 ]
}

failures=0 runs=0
for document in *.psd; do
  # The viewer's own growing surface, the corpus's fixed one, and a fixed one smaller than most
  # pictures with another background.
  for options in "" "${expected[$document]:---size 96x64}" "--size 40x30 --background 2040C0"; do
    # shellcheck disable=SC2086 # options are words
    set -- $options
    rm -f linux.png windows.png
    linuxStatus=0 windowsStatus=0
    "$linux" "$@" "$document" linux.png >linux.out 2>linux.err || linuxStatus=$?
    "${runner[@]}" "$windows" "$@" "$document" windows.png >windows.out 2>windows.err ||
      windowsStatus=$?
    # The renderer never fails without a word: a failure with nothing on standard error is Wine's
    # own, a process that could not start ("wine: failed to map the shared user data: c0000018"
    # with WINEDEBUG=err+all: Debian's wine64 has no preloader to hold that address for it, about
    # one start in a few thousand here), and the program is started once more.
    if [ "$windowsStatus" != 0 ] && [ ! -s windows.err ]; then
      echo "wine gave status $windowsStatus for $document without a word; once more" >&2
      windowsStatus=0
      "${runner[@]}" "$windows" "$@" "$document" windows.png >windows.out 2>windows.err ||
        windowsStatus=$?
    fi
    runs=$((runs + 1))
    what="$document${options:+ ($options)}"
    if [ "$linuxStatus" != "$windowsStatus" ]; then
      echo "FAIL $what: exit status $windowsStatus on Windows, $linuxStatus on Linux" >&2
      cat windows.err >&2
    elif ! cmp -s linux.out windows.out || ! cmp -s linux.err windows.err; then
      echo "FAIL $what: the output differs" >&2
      diff linux.err windows.err >&2 || true
    elif [ -f linux.png ] && ! { [ -f windows.png ] && same_pixels linux.png windows.png; }; then
      echo "FAIL $what: the pictures differ" >&2
    elif [ ! -f linux.png ] && [ -f windows.png ]; then
      echo "FAIL $what: only Windows wrote a picture" >&2
    else
      echo "same: $what (status $linuxStatus)"
      continue
    fi
    failures=$((failures + 1))
  done
done
echo "$runs runs, $failures differing"
[ "$failures" -eq 0 ]
