#!/usr/bin/env bash
# Crash safety: saves every kind of file over and over (the program's files and the MLS tables
# of mls-permutations), kills the saver with SIGKILL at a random moment, and checks every file
# with its reader: each must be the old version or the new one, whole. Repeats RUNS times
# (default 300).
#   scripts/kill_test.sh [RUNS]        (needs build/bin/save_check)
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-300}"
tool="${SAVE_CHECK:-build/bin/save_check}"
[ -x "$tool" ] || { echo "build $tool first (cmake --build build --target save_check)"; exit 2; }
dir="$(mktemp -d /tmp/varo-kill-XXXXXX)"
trap 'rm -rf "$dir"' EXIT

files=0 damaged=0 lost=0 leftovers=0
for ((run = 1; run <= runs; run++)); do
  "$tool" save "$dir" &
  pid=$!
  # 40 to 139 ms: past the start (making the versions), then anywhere in the saves, of which a
  # round of all nine files takes a few milliseconds.
  sleep "0.$(printf '%03d' $((RANDOM % 100 + 40)))"
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  out="$("$tool" check "$dir" || true)"
  read -r _ f _ d _ b < <(tail -1 <<<"$out")
  files=$((files + f)) damaged=$((damaged + d)) lost=$((lost + b))
  [ "$d" -eq 0 ] || echo "run $run: $out"
  # A killed save leaves its hidden temporary behind; the next save of that name removes it.
  n=$(find "$dir" -maxdepth 1 -name '.*.varo-??????' | wc -l)
  leftovers=$((leftovers + n))
  rm -rf "$dir"/.workshop-*
done
# Each save removes what earlier killed saves of its file left, so they never pile up: at most
# one per file (the last kill's) stays.
remaining=$(find "$dir" -maxdepth 1 -name '.*.varo-??????' | wc -l)
echo "runs $runs files-checked $files damaged $damaged bytes-lost $lost temporaries-left $leftovers" \
     "temporaries-remaining $remaining"
[ "$damaged" -eq 0 ] && [ "$remaining" -le 9 ]
