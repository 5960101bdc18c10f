#!/usr/bin/env bash
# Long run: one headless session of the whole program fed COUNT random keys and clicks (default
# 10000), its resident memory sampled every second. Reports the RSS at the start and at the end
# of the session, how far the script got, the exit code, and whether varo.stp is whole.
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
print("quit")
PY

cd "$dir"
start=$(date +%s)
timeout 3600 ./VARO.EXE --headless --script session.txt >session.log 2>&1 &
pid=$!
: >rss.txt
while kill -0 "$pid" 2>/dev/null; do
  awk '/VmRSS/ {print $2}' "/proc/$pid/status" 2>/dev/null >>rss.txt || true
  sleep 1
done
set +e
wait "$pid"
code=$?
set -e
first=$(sed -n 3p rss.txt)
last=$(grep . rss.txt | tail -1)
peak=$(sort -n rss.txt | tail -1)
echo "events $count seconds $(($(date +%s) - start)) exit $code rss-kB start $first end $last peak $peak"
stp=$(stat -c %s varo.stp 2>/dev/null || echo 0)
echo "varo.stp bytes $stp"
echo "kept in $dir"
