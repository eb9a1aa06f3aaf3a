#!/usr/bin/env bash
# Runs a Windows program under Debian's wine64 in a prefix of its own (a throwaway Windows folder
# tree inside the build folder), which is made on first use: silently, with no display, no Mono
# and no Gecko, and by one caller at a time. Console programs need no display; a window program
# gets the caller's DISPLAY.
#
#   cmake/wine-run.sh PREFIX PROGRAM.exe [ARGUMENTS...]
#   cmake/wine-run.sh PREFIX --server     starts the prefix's Wine server and its session's
#                                         processes, which stay until `wineserver -k`
#
# The program's exit status is this script's. CMake runs every test program of the Windows build
# through it (CMAKE_CROSSCOMPILING_EMULATOR). A server that stays is for many programs started one
# after another: each of them then never meets a server that is shutting down ("a wine server
# seems to be running, but I cannot connect to it", seen in a loaded 2-core run), which a server
# does a few seconds after its last program has ended.
set -euo pipefail

prefix=$1
shift
wine=${ZELBRIN_WINE:-/usr/lib/wine/wine64}
export WINEPREFIX=$prefix
export WINEDEBUG=-all
# No Mono or Gecko installers, no dialogs asking for them; no window of Wine's own.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# Wine turns Windows file names into Linux ones in the locale's character set: UTF-8, whatever
# locale the caller has, so that every name can be opened.
[ "$(locale charmap 2>/dev/null)" = UTF-8 ] || export LC_ALL=C.UTF-8

if [ ! -f "$prefix/.zelbrin-ready" ]; then
  mkdir -p "$prefix"
  (
    flock 9
    if [ ! -f "$prefix/.zelbrin-ready" ]; then
      # Wine's own chatter is not the program's output. Once the server has stopped, the prefix's
      # registry is on disk for every program after.
      env -u DISPLAY -u WAYLAND_DISPLAY "$wine" wineboot --init >/dev/null 2>&1 </dev/null || true
      "${wine%/*}/wineserver" --wait
      [ -f "$prefix/system.reg" ] || { echo "wine-run: wineboot made no prefix in $prefix" >&2; exit 1; }
      touch "$prefix/.zelbrin-ready"
    fi
  ) 9>"$prefix.lock"
fi
if [ "${1:-}" = --server ]; then
  # The server of any program before is let go first (it stops on its own), then one that stays
  # is started, and a program starts the session's processes (services, devices).
  "${wine%/*}/wineserver" --wait
  "${wine%/*}/wineserver" --persistent </dev/null >/dev/null 2>&1
  "$wine" cmd.exe /c exit </dev/null >/dev/null 2>&1
  exit 0
fi
exec "$wine" "$@"
