#!/usr/bin/env bash
# Set-up, build, start and test Zelbrin on Debian 12. Installs what is missing with apt-get
# (through sudo when not root), unattended.
#
#   ./build.sh run     build and start the viewer
#   ./build.sh test    build and run every test, the Windows build's under Wine last
#   ./build.sh windows cross-build the Windows programs into build-windows/bin (MinGW-w64)
#   ./build.sh bench   build and run the benchmarks in one process (Google Benchmark flags pass)
#   ./build.sh bench-fresh  build and run the fresh-process benchmark against Qt 5's reader
#   ./build.sh bench-convert  build and run the PSD-to-PNG benchmark against Qt 5, stb, ImageMagick
#   ./build.sh valgrind  build and run the renderer under Valgrind's memcheck on corpus files
#
# Each command installs only what it needs (the lists below): `run` the compiler, CMake and Qt 6;
# `test` everything (Wine, MinGW-w64, clang, Valgrind and more, about 1.2 GB).
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
BUILD=${ZELBRIN_BUILD_DIR:-$ROOT/build}
WINDOWS_BUILD=${ZELBRIN_WINDOWS_BUILD_DIR:-$ROOT/build-windows}
JOBS=$(nproc)

# What each command installs when it is missing, in one place. A package goes into the list of
# every command that needs it: one the viewer needs to build or start into RUN_PACKAGES (which
# every Linux build includes), one a test needs into TEST_PACKAGES.
RUN_PACKAGES=(
  cmake make g++ pkg-config zlib1g-dev # the Linux build: the renderer, the decoder
  libisal-dev                          # the renderer's PNG deflate (ISA-L)
  qt6-base-dev                         # the viewer window (Qt 6 Widgets, with its platform plugins)
)
WINDOWS_PACKAGES=(
  cmake make g++-mingw-w64-x86-64-posix libz-mingw-w64-dev # the MinGW-w64 cross-build
  googletest                                               # GoogleTest's sources, for its tests
)
VALGRIND_PACKAGES=("${RUN_PACKAGES[@]}" valgrind)
BENCH_PACKAGES=("${RUN_PACKAGES[@]}" libbenchmark-dev libstb-dev) # Google Benchmark, stb_image
BENCH_FRESH_PACKAGES=("${BENCH_PACKAGES[@]}" qtbase5-dev kimageformat-plugins) # Qt 5's reader, the peer
BENCH_CONVERT_PACKAGES=("${BENCH_FRESH_PACKAGES[@]}" imagemagick) # and ImageMagick's convert
TEST_PACKAGES=(
  "${RUN_PACKAGES[@]}"
  "${BENCH_PACKAGES[@]}"              # the benchmarks are built with the tests
  libgtest-dev libgmock-dev           # GoogleTest
  xvfb xdotool x11-utils              # the end-to-end tests: an X server, keys, window properties
  imagemagick                         # their screenshots and picture comparisons, the icon sizes
  python3-pil                         # Pillow reads the renderer's PNGs
  desktop-file-utils                  # the launcher entry's check
  xdg-utils file shared-mime-info     # Open With: xdg-open, xdg-mime, the PSD type and its aliases
  clang-14 libclang-rt-14-dev         # the sanitized suite and the fuzzer
  valgrind                            # memcheck over the renderer
  "${WINDOWS_PACKAGES[@]}" wine64     # the Windows build's tests under Wine
)

# Installs those of the packages named that are missing.
install_missing() {
  local missing=() pkg
  for pkg in "$@"; do
    [[ " ${missing[*]} " == *" $pkg "* ]] && continue
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  if ! compgen -G '/var/lib/apt/lists/*_Packages' >/dev/null; then
    "${sudo[@]}" apt-get update -q
  fi
  if ! "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"; then
    "${sudo[@]}" apt-get update -q
    "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
}

# Configures the Linux build in $BUILD with the options given. The tests and the benchmarks are
# turned on by the commands that need them (-DZELBRIN_BUILD_TESTS=ON, -DZELBRIN_BUILD_BENCH=ON)
# and stay on in that folder; a new folder leaves out what its command does not need, whose
# packages that command has not installed.
configure() {
  local fresh=()
  if [ ! -f "$BUILD/CMakeCache.txt" ]; then
    fresh=(-DZELBRIN_BUILD_TESTS=OFF -DZELBRIN_BUILD_BENCH=OFF)
  fi
  cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release "${fresh[@]}" "$@"
}

# Builds the targets named in $BUILD, or all of them.
build() {
  local targets=()
  [ $# -eq 0 ] || targets=(--target "$@")
  cmake --build "$BUILD" -j"$JOBS" "${targets[@]}"
}

# The Windows programs, cross-built with MinGW-w64; their tests run under Wine in a prefix of the
# build's own (cmake/wine-run.sh), and compare the Windows renderer with the Linux one in $BUILD.
windows_build() {
  cmake -S "$ROOT" -B "$WINDOWS_BUILD" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" \
    -DZELBRIN_HOST_RENDER="$BUILD/tools/zelbrin-render" "$@"
  cmake --build "$WINDOWS_BUILD" -j"$JOBS"
}

# One Wine server for the prefix, and the session's own Wine processes, for the whole test run
# (cmake/wine-run.sh --server), started apart from any test's output (a test runner waits for every
# holder of it to close).
WINESERVER=$(dirname "${ZELBRIN_WINE:-/usr/lib/wine/wine64}")/wineserver
start_wine_server() {
  "$ROOT/cmake/wine-run.sh" "$WINDOWS_BUILD/wineprefix" --server </dev/null >/dev/null 2>&1
}

stop_wine_server() {
  WINEPREFIX=$WINDOWS_BUILD/wineprefix "$WINESERVER" --kill 2>/dev/null || true
}

windows_tests() {
  local start=$SECONDS status=0
  windows_build
  start_wine_server
  ctest --test-dir "$WINDOWS_BUILD" --output-on-failure -j"$JOBS" || status=$?
  stop_wine_server
  echo "windows: cross-built and tested under Wine in $((SECONDS - start)) s"
  return $status
}

# The whole test suite once more, built with AddressSanitizer and UndefinedBehaviorSanitizer.
sanitized_tests() {
  local dir=$BUILD-sanitize
  cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELBRIN_SANITIZE=ON \
    -DZELBRIN_BUILD_BENCH=OFF -DCMAKE_CXX_COMPILER=clang++-14
  cmake --build "$dir" -j"$JOBS"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$dir" --output-on-failure -j"$JOBS"
}

# The core tests once more, built with ThreadSanitizer (clang++-14, in build-tsan/): among them
# decodes on several threads at once, each with its own decoder and surface.
thread_sanitized_tests() {
  local dir=$BUILD-tsan
  cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELBRIN_SANITIZE_THREAD=ON \
    -DZELBRIN_BUILD_BENCH=OFF -DZELBRIN_BUILD_APP=OFF -DCMAKE_CXX_COMPILER=clang++-14
  cmake --build "$dir" -j"$JOBS" --target zelbrin_core_tests
  TSAN_OPTIONS=halt_on_error=1 "$dir/tests/zelbrin_core_tests"
}

# zelbrin-render under memcheck on a handful of corpus documents (composite, flat, layered,
# indexed with alpha, negative offsets) and one cut short; any memory error or leak fails.
valgrind_render() {
  local corpus=$ROOT/tests/corpus out status
  out=$(mktemp -d)
  trap 'rm -rf "$out"' RETURN
  head -c 20000 "$corpus/gimp-rgb-layers-rle.psd" >"$out/cut-short.psd"
  local documents=(
    "$corpus/krita-rgb.psd" "$corpus/pst-indexed-alpha-rle.psd" "$corpus/just-bg.psd"
    "$corpus/gimp-rgb-layers-rle.psd" "$corpus/photopea.psd"
    "$corpus/negative-top-left-layer.psd" "$out/cut-short.psd"
  )
  for document in "${documents[@]}"; do
    status=0
    valgrind --tool=memcheck --quiet --error-exitcode=99 --leak-check=full \
      --show-leak-kinds=definite,indirect,possible --errors-for-leak-kinds=definite,indirect,possible \
      "$BUILD/tools/zelbrin-render" "$document" "$out/picture.png" 2>"$out/log" || status=$?
    # 0: decoded; 1: the file ends early (the cut one). 99 or anything else: memcheck's findings.
    if [ "$status" -gt 1 ]; then
      cat "$out/log" >&2
      echo "valgrind: memcheck found errors in zelbrin-render on $document" >&2
      return 1
    fi
    echo "valgrind: clean on $(basename "$document")"
  done
}

case "${1:-}" in
  run)
    install_missing "${RUN_PACKAGES[@]}"
    configure
    build zelbrin
    exec "$BUILD/app/zelbrin"
    ;;
  test)
    install_missing "${TEST_PACKAGES[@]}"
    configure -DZELBRIN_BUILD_TESTS=ON -DZELBRIN_BUILD_BENCH=ON
    build
    ctest --test-dir "$BUILD" --output-on-failure -j"$JOBS"
    sanitized_tests
    thread_sanitized_tests
    "$ROOT/fuzz/run.sh" --ci
    valgrind_render
    windows_tests
    ;;
  windows)
    install_missing "${WINDOWS_PACKAGES[@]}"
    windows_build
    ;;
  valgrind)
    install_missing "${VALGRIND_PACKAGES[@]}"
    configure
    build zelbrin-render
    valgrind_render
    ;;
  bench)
    install_missing "${BENCH_PACKAGES[@]}"
    configure -DZELBRIN_BUILD_BENCH=ON
    build zelbrin-bench
    "$BUILD/bench/zelbrin-bench" "${@:2}"
    ;;
  bench-fresh)
    install_missing "${BENCH_FRESH_PACKAGES[@]}"
    configure -DZELBRIN_BUILD_BENCH=ON
    build zelbrin-fresh-bench
    "$BUILD/bench/zelbrin-fresh-bench" "${@:2}"
    ;;
  bench-convert)
    install_missing "${BENCH_CONVERT_PACKAGES[@]}"
    configure -DZELBRIN_BUILD_BENCH=ON
    build zelbrin-convert-bench
    "$BUILD/bench/zelbrin-convert-bench" "${@:2}"
    ;;
  *)
    echo "usage: $0 run | test | windows | bench | bench-fresh | bench-convert | valgrind" >&2
    exit 2
    ;;
esac
