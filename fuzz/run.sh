#!/usr/bin/env bash
# Builds the libFuzzer target (clang++-14, AddressSanitizer + UndefinedBehaviorSanitizer) in
# build-fuzz/ and runs it from the seed documents. Any crash, sanitizer report, leak, input that
# takes more than 1 s, or decode that needs more than 256 MiB fails the run; the input that did
# it is kept in build-fuzz/fuzz/findings/.
#
#   fuzz/run.sh --ci              90 s on 2 cores after the build, as CI runs it
#   fuzz/run.sh --long [SECONDS]  the long run (default 1800 s), on 4 cores unless
#                                 ZELBRIN_FUZZ_JOBS says otherwise
#   fuzz/run.sh --replay FILE...  runs the given inputs once each (to check a finding)
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${ZELBRIN_FUZZ_BUILD_DIR:-$ROOT/build-fuzz}
FUZZER=$BUILD/fuzz/zelbrin-fuzz
SEEDS=$BUILD/fuzz/seeds
CORPUS=$BUILD/fuzz/corpus
FINDINGS=$BUILD/fuzz/findings

usage() {
  sed -n '2,11s/^# \{0,1\}//p' "${BASH_SOURCE[0]}" >&2
  exit 2
}

mode=${1:-}
case "$mode" in
  --ci) seconds=90 jobs=2 ;;
  --long) seconds=${2:-1800} jobs=${ZELBRIN_FUZZ_JOBS:-4} ;;
  --replay) [ $# -ge 2 ] || usage ;;
  *) usage ;;
esac
if [ "$mode" != --replay ] && ! [[ "$seconds" =~ ^[0-9]+$ ]]; then usage; fi

cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
  -DZELBRIN_BUILD_TESTS=OFF -DZELBRIN_BUILD_APP=OFF -DZELBRIN_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD" -j"$(nproc)" --target zelbrin-fuzz zelbrin-fuzz-seed-corpus

# A small quarantine keeps the resident size near the heap actually in use, so that the RSS limit
# measures the decoder and not AddressSanitizer's store of freed blocks.
export ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=16:detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
LIMITS=(-timeout=1 -rss_limit_mb=256 -malloc_limit_mb=256 -max_len=65536)

if [ "$mode" = --replay ]; then
  exec "$FUZZER" "${LIMITS[@]}" "${@:2}"
fi

mkdir -p "$CORPUS" "$FINDINGS"
log=$BUILD/fuzz/last-run.log
echo "Fuzzing for $seconds s on $jobs processes; log in $log"
# Fork mode: the workers share the corpus, and a crash, timeout or OOM in any of them ends the run
# with a failure (the fork mode's default is to carry on past timeouts and OOMs).
status=0
"$FUZZER" "${LIMITS[@]}" -fork="$jobs" -ignore_crashes=0 -ignore_timeouts=0 -ignore_ooms=0 \
  -max_total_time="$seconds" -dict="$ROOT/fuzz/psd.dict" -artifact_prefix="$FINDINGS/" \
  -print_final_stats=1 "$CORPUS" "$SEEDS" >"$log" 2>&1 || status=$?
grep -E '^#[0-9]+: cov|INFO: fuzzed for|DONE|stat::' "$log" | tail -n 4 || true
if [ "$status" -ne 0 ] || grep -qE 'ERROR: (libFuzzer|AddressSanitizer|LeakSanitizer)|runtime error:' "$log"; then
  echo "FUZZING FAILED (status $status); findings in $FINDINGS:" >&2
  ls -l "$FINDINGS" >&2
  grep -E 'ERROR|SUMMARY|runtime error' "$log" | head -n 20 >&2
  exit 1
fi
echo "Fuzzing found nothing."
