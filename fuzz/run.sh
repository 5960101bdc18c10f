#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each over its seed corpus.
#   fuzz/run.sh                 short: each target over its corpus plus RUNS new inputs
#   fuzz/run.sh --long SECONDS  each target for SECONDS, new finds kept in build-fuzz/corpus/;
#                               with RUNS set as well, a target stops at whichever comes first
#   fuzz/run.sh ... NAME...     only the named targets (setup_file, zma_import, ...)
# PARALLEL=N runs N targets at a time and NICE=N lowers their priority (a shared machine).
# A crash or sanitizer report fails the script with the target's log tail; the input that
# caused it is left in build-fuzz/crashes/. With PARALLEL the other targets run to their end.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=short
seconds=0
if [ "${1:-}" = "--long" ]; then
  mode=long
  seconds="${2:?--long needs SECONDS}"
  shift 2
fi
runs="${RUNS:-}"
jobs="${JOBS:-$(nproc)}"
parallel="${PARALLEL:-1}"
niceness="${NICE:-0}"
build="${FUZZ_BUILD_DIR:-build-fuzz}"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in fuzz/targets/*.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi

# Debian's clang-14 package names its compilers clang-14 and clang++-14; the plain names come
# with the package clang.
cc=$(command -v clang || command -v clang-14)
cxx=$(command -v clang++ || command -v clang++-14)
CC="$cc" CXX="$cxx" cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARO_WERROR=ON \
  -DVARO_FUZZ=ON >/dev/null
nice -n "$niceness" cmake --build "$build" -j"$jobs" \
  --target $(printf 'fuzz_%s ' "${targets[@]}")

export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
mkdir -p "$build/crashes"

limit=()
if [ "$mode" = long ]; then
  limit+=(-max_total_time="$seconds")
  [ -n "$runs" ] && limit+=(-runs="$runs")
else
  limit+=(-runs="${runs:-20000}")
fi

# Runs one target; its whole log stays in the build, a summary goes to the output.
run_target() {
  local t=$1
  local seeds="fuzz/corpus/$t"
  local work="$build/corpus/$t"
  local log="$build/fuzz-$t.log"
  mkdir -p "$work"
  local start=$SECONDS
  # The repository's seeds are read only; what the run finds goes to the build's corpus.
  if ! nice -n "$niceness" "$build/fuzz/fuzz_$t" "${limit[@]}" -max_len=65536 -timeout=20 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/crashes/$t-" \
    "$work" "$seeds" 2>"$log"; then
    echo "== $t FAILED after $((SECONDS - start)) s"
    tail -60 "$log"
    return 1
  fi
  echo "== $t ($mode, $((SECONDS - start)) s, corpus $(ls "$work" | wc -l) files)"
  grep -E '^(stat::number_of_executed_units|stat::new_units_added)|cov:' "$log" | tail -3
}

failed=()
if [ "$parallel" -le 1 ]; then
  for t in "${targets[@]}"; do
    run_target "$t" || exit 1
  done
else
  # A pool of PARALLEL runs: a new target starts as soon as one ends.
  # Each run leaves its exit code in a file: a job reaped by wait -n has no status to ask for.
  for t in "${targets[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n || true; done
    rm -f "$build/rc-$t"
    (
      rc=0
      run_target "$t" >"$build/summary-$t.txt" 2>&1 || rc=$?
      echo "$rc" >"$build/rc-$t"
    ) &
  done
  wait
  for t in "${targets[@]}"; do
    cat "$build/summary-$t.txt"
    [ "$(cat "$build/rc-$t" 2>/dev/null)" = 0 ] || failed+=("$t")
  done
  if [ ${#failed[@]} -gt 0 ]; then
    echo "failed: ${failed[*]}"
    exit 1
  fi
fi
