#!/usr/bin/env bash
# Builds the fuzz targets with clang in build-fuzz and runs each for a
# bounded time (FUZZ_SECONDS, default 20) from its committed seed corpus.
# Any crash, sanitizer report, violated invariant, timeout or out-of-memory
# fails the script; the input that caused it is left in
# build-fuzz/findings/ and printed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzz"
seconds=${FUZZ_SECONDS:-20}
targets="fuzz_date_in fuzz_dtg2ds50utc fuzz_dtgtoutc fuzz_roundtrip fuzz_tcon_line"

cmake -S "$root" -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELLAMOR_BUILD_FUZZERS=ON -DVELLAMOR_BUILD_TESTS=OFF \
  -DVELLAMOR_BUILD_BENCHMARKS=OFF >/dev/null
# shellcheck disable=SC2086
cmake --build "$build" -j "$(nproc)" --target $targets

mkdir -p "$build/findings"
status=0
passed=0
failed=0
for target in $targets; do
  work="$root/fuzz/corpus-work/$target"
  mkdir -p "$work"
  echo "== fuzzing $target for ${seconds}s =="
  if ! ASAN_OPTIONS=abort_on_error=1:detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      "$build/fuzz/$target" -max_total_time="$seconds" -max_len=256 -timeout=10 -rss_limit_mb=2048 \
      -dict="$root/fuzz/dates.dict" -artifact_prefix="$build/findings/$target-" -print_final_stats=1 \
      "$work" "$root/fuzz/corpus/$target" 2>"$build/findings/$target.log"; then
    echo "FINDING in $target:"
    tail -n 60 "$build/findings/$target.log"
    for artifact in "$build/findings/$target-"*; do
      [ -f "$artifact" ] && { echo "input $artifact:"; od -c "$artifact" | head -20; }
    done
    status=1
    failed=$((failed + 1))
  else
    grep -E "^Done" "$build/findings/$target.log" || true
    passed=$((passed + 1))
  fi
done
echo "fuzz: $passed passed, $failed failed"
exit "$status"
