#!/usr/bin/env bash
# Long run: one headless session of the whole program fed COUNT random keys and clicks (default
# 10000), and a session of a tenth of them, for their peak resident memory. Reports both
# peaks, whether each script reached its end, the exit codes, varo.stp's size and varo.deb.
#   scripts/long_run.sh [COUNT] [SEED]   (needs build/bin/varo)
# Not yet: the 1,000 sweeps (the script does not steer into a module's sweep on purpose).
set -euo pipefail
cd "$(dirname "$0")/.."
count="${1:-10000}"
seed="${2:-14}"
varo="$PWD/${VARO_BINARY:-build/bin/varo}"
[ -x "$varo" ] || { echo "build $varo first"; exit 2; }
dir="$(mktemp -d /tmp/varo-long-XXXXXX)"
cp "$varo" "$dir/VARO.EXE"

# Keys that move between windows and fields; Alt+X and Esc at the menu end the program, so
# they are left out, and the session ends with the script's own quit.
python3 - "$count" "$seed" >"$dir/session.txt" <<'PY'
import random, sys
count, seed = int(sys.argv[1]), int(sys.argv[2])
r = random.Random(seed)
keys = ["Tab", "Enter", "Up", "Down", "Left", "Right", "Home", "End", "PgUp", "PgDn", "Space",
        "F1", "F2", "F3", "F4", "F5", "F6", "Backspace", "Del", "Ins"]
for i in range(count):
    if r.random() < 0.5:
        print("key", r.choice(keys))
    else:
        print("click", r.randrange(640), r.randrange(480))
    print("wait", r.choice([10, 50, 200]))
print("screenshot end.png")
print("quit")
PY

cd "$dir"
# The peak resident memory of a session a tenth as long against the whole one's: memory the
# session keeps taking shows as a higher peak for the longer run.
head -n $((count / 10 * 2)) session.txt >short.txt
echo "screenshot short.png" >>short.txt
echo quit >>short.txt
run() {
  local script="$1" start code
  rm -f varo.stp
  start=$(date +%s)
  set +e
  /usr/bin/time -f '%M' -o "$script.rss" timeout 3600 ./VARO.EXE --headless --script "$script" \
    >"$script.log" 2>&1
  code=$?
  set -e
  echo "$script: exit $code seconds $(($(date +%s) - start)) peak-rss-kB $(tail -1 "$script.rss")" \
       "varo.stp-bytes $(stat -c %s varo.stp 2>/dev/null || echo 0)"
}
run short.txt
run session.txt
echo "script reached its end: short $([ -f short.png ] && echo yes || echo no)," \
     "whole $([ -f end.png ] && echo yes || echo no)"
echo "varo.deb of the whole run:"
tr -d '\r' <varo.deb 2>/dev/null || echo "(none)"
echo "kept in $dir"
