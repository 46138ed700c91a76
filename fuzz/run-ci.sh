#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Builds every fuzz target (fuzz/fuzz_*.cpp) with clang in build-fuzz and runs
# each for a bounded time (FUZZ_SECONDS, default 15) from its committed seed
# corpus, as many at once as there are cores (FUZZ_JOBS). Any crash,
# sanitizer report, violated invariant, timeout or out-of-memory fails the
# script; the input that caused it is left in build-fuzz/findings/ and
# printed. The executions of each run are written to
# build-fuzz/findings/summary.txt.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzz"
seconds=${FUZZ_SECONDS:-15}
jobs=${FUZZ_JOBS:-$(nproc)}
targets=$(cd "$root/fuzz" && ls fuzz_*.cpp | sed 's/\.cpp$//')

cmake -S "$root" -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVELLAMOR_WERROR=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELLAMOR_BUILD_FUZZERS=ON -DVELLAMOR_BUILD_TESTS=OFF \
  -DVELLAMOR_BUILD_BENCHMARKS=OFF >/dev/null
# shellcheck disable=SC2086
cmake --build "$build" -j "$(nproc)" --target $targets

# Longest input and dictionary of a target: date texts are short; files,
# lines and the IERS series are not.
settings() {
  case "$1" in
    fuzz_date_in | fuzz_dtg2ds50utc | fuzz_dtgtoutc | fuzz_roundtrip) echo "256 dates.dict" ;;
    fuzz_tcon_line | fuzz_card6p) echo "1024 tcon.dict" ;;
    fuzz_tcon_file | fuzz_check) echo "8192 tcon.dict" ;;
    fuzz_leap_seconds | fuzz_eop_series | fuzz_timing_import) echo "8192 iers.dict" ;;
    *) echo "4096 -" ;;
  esac
}

run_target() {
  local target=$1 maxlen dict work log
  read -r maxlen dict <<<"$(settings "$target")"
  work="$root/fuzz/corpus-work/$target"
  log="$build/findings/$target.log"
  mkdir -p "$work"
  local options=(-max_total_time="$seconds" -max_len="$maxlen" -timeout=10 -rss_limit_mb=2048
                 -artifact_prefix="$build/findings/$target-" -print_final_stats=1)
  [ "$dict" != "-" ] && options+=(-dict="$root/fuzz/$dict")
  if ASAN_OPTIONS=abort_on_error=1:detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      "$build/fuzz/$target" "${options[@]}" "$work" "$root/fuzz/corpus/$target" 2>"$log"; then
    echo "PASS $target $(grep -E '^Done' "$log" || true)"
  else
    echo "FAIL $target"
  fi
}

rm -rf "$build/findings"
mkdir -p "$build/findings"
echo "== fuzzing $(echo $targets | wc -w) targets for ${seconds}s each, $jobs at a time =="
running=0
for target in $targets; do
  run_target "$target" >>"$build/findings/summary.txt" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait

status=0
while read -r verdict target rest; do
  if [ "$verdict" = PASS ]; then
    echo "$target: $rest"
  else
    status=1
    echo "FINDING in $target:"
    tail -n 60 "$build/findings/$target.log"
    for artifact in "$build/findings/$target-"*; do
      [ -f "$artifact" ] && { echo "input $artifact:"; od -c "$artifact" | head -20; }
    done
  fi
done <"$build/findings/summary.txt"
echo "fuzz: $(grep -c "^PASS" "$build/findings/summary.txt" || true) passed, $(grep -c '^FAIL' "$build/findings/summary.txt" || true) failed"
exit "$status"
