#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each over its seed corpus.
#   fuzz/run.sh                 short: each target over its corpus plus RUNS new inputs
#   fuzz/run.sh --long SECONDS  each target for SECONDS, new finds kept in build-fuzz/corpus/
#   fuzz/run.sh ... NAME...     only the named targets (setup_file, zma_import, ...)
# A crash or sanitizer report stops the script with the target's exit code; the input that
# caused it is left in build-fuzz/crashes/.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=short
seconds=0
if [ "${1:-}" = "--long" ]; then
  mode=long
  seconds="${2:?--long needs SECONDS}"
  shift 2
fi
runs="${RUNS:-20000}"
jobs="${JOBS:-2}"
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
cmake --build "$build" -j"$jobs" --target $(printf 'fuzz_%s ' "${targets[@]}")

export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
mkdir -p "$build/crashes"
for t in "${targets[@]}"; do
  seeds="fuzz/corpus/$t"
  work="$build/corpus/$t"
  mkdir -p "$work"
  limit=(-runs="$runs")
  [ "$mode" = long ] && limit=(-max_total_time="$seconds")
  echo "== $t ($mode)"
  # The repository's seeds are read only; what the run finds goes to the build's corpus.
  "$build/fuzz/fuzz_$t" "${limit[@]}" -max_len=65536 -timeout=20 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/crashes/$t-" "$work" "$seeds" \
    2>"$build/fuzz-$t.log" || { tail -60 "$build/fuzz-$t.log"; exit 1; }
  grep -E '^(stat::number_of_executed_units|stat::new_units_added)|cov:' "$build/fuzz-$t.log" \
    | tail -3
done
