#!/usr/bin/env python3
"""The long run: one headless session of the whole program with SWEEPS impedance sweeps
(default 1000) and EVENTS random keys and clicks (default 10000), in BLOCKS rounds of random
events, Esc back to the menu, and sweeps in the impedance screen. Watched from outside through
the script's "report" lines (one after every scripted step) and /proc:

- memory: the resident set sampled every quarter second and at every block, not only its peak;
  the growth over the first and the last half of the run;
- the pointer: its show counter at every report; at the menu after each round and at the end it
  must be 0 (shown, as many hides as shows);
- no stuck window: every scripted step answers within --bound seconds of wall time, else the
  run is stopped and fails;
- every scripted "Go" finishes its sweep (the program's count of sweeps done rises by one);
- the session reaches its end and exits 0, and varo.stp is taken by the program's own reader.

  scripts/long_run.py [--sweeps N] [--events N] [--blocks N] [--seed S] [--build DIR] [--bound S]
                     [--shots N]

The workspace (calibrated in the same session, first) is kept and named at the end."""
import argparse
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

KEYS = ["Tab", "Shift+Tab", "Enter", "Esc", "Up", "Down", "Left", "Right", "Home", "End",
        "PgUp", "PgDn", "Space", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "Backspace", "Del",
        "Ins",
        # the menu's and the screens' letters (Go, Over, Phase, Sett, Mode, ...), which start
        # measurements and open the modules
        "D", "F", "M", "S", "R", "A", "T", "Q", "G", "O", "P", "C", "I", "W", "L", "N"]
# The menu's " E&xit " item under Disk, X and Alt+X end the program: the session would stop
# there. Clicks avoid the item's place; X and Alt+X are not among the keys.
EXIT_ITEM = (0, 84, 125, 99)


def rss_kb(pid):
    """The resident set in kB: whole, anonymous (heap, stacks) and file-backed (the program's
    code and data pages read from VARO.EXE and the libraries)."""
    got = {}
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                key = line.split(":")[0]
                if key in ("VmRSS", "RssAnon", "RssFile"):
                    got[key] = int(line.split()[1])
    except OSError:
        return None
    return (got["VmRSS"], got.get("RssAnon", 0), got.get("RssFile", 0)) if "VmRSS" in got else None


def make_script(a, rng):
    lines = ["wait 100", "key Enter", "wait 100",
             # Disk, Calibration: the impedance screen needs sin.cal
             "key D", "key C", "wait 100", "key Enter", "wait 100", "key Enter", "wait 2000000",
             "report calibrated"]
    event = 0
    per_block_events = a.events // a.blocks
    per_block_sweeps = a.sweeps // a.blocks
    for block in range(a.blocks):
        for _ in range(per_block_events):
            if rng.random() < 0.5:
                lines.append("key " + rng.choice(KEYS))
            else:
                while True:
                    x, y = rng.randrange(640), rng.randrange(480)
                    x0, y0, x1, y1 = EXIT_ITEM
                    if not (x0 <= x <= x1 and y0 <= y <= y1):
                        break
                lines.append(f"click {x} {y}")
            lines.append(f"wait {rng.choice([10, 50, 200])}")
            event += 1
            lines.append(f"report event {event}")
            if a.shots and event % a.shots == 0:
                lines.append(f"screenshot shot{event:05d}.png")
        # Back to the menu from wherever the events left the program.
        for _ in range(8):
            lines += ["key Esc", "wait 200"]
        lines += ["wait 1000", f"report menu {block}"]
        lines += ["key S", "key Down", "key Enter", "wait 200", f"report impedance {block}"]
        for _ in range(per_block_sweeps):
            lines += ["key G", "wait 400000", f"report sweep {block}"]
        lines += ["key Esc", "wait 200", f"report block {block}"]
    for _ in range(8):
        lines += ["key Esc", "wait 200"]
    lines += ["wait 1000", "report end", "screenshot end.png", "key D", "key X"]
    return "\n".join(lines) + "\n"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--sweeps", type=int, default=1000)
    ap.add_argument("--events", type=int, default=10000)
    ap.add_argument("--blocks", type=int, default=100)
    ap.add_argument("--seed", type=int, default=14)
    ap.add_argument("--build", default="build")
    ap.add_argument("--bound", type=float, default=60.0,
                    help="seconds of wall time a scripted step may take")
    ap.add_argument("--bench", default="board.ideal=yes")
    ap.add_argument("--shots", type=int, default=0,
                    help="a screenshot every N random events, to see where they went")
    a = ap.parse_args()
    os.chdir(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    binary = os.path.abspath(os.path.join(a.build, "bin"))
    for tool in ("varo", "save_check"):
        if not os.path.exists(os.path.join(binary, tool)):
            sys.exit(f"build {tool} first")
    ws = tempfile.mkdtemp(prefix="varo-long-")
    shutil.copy(os.path.join(binary, "varo"), os.path.join(ws, "VARO.EXE"))
    os.makedirs(os.path.join(ws, "DATA", "JOB1"))
    with open(os.path.join(ws, "session.txt"), "w") as f:
        f.write(make_script(a, random.Random(a.seed)))

    start = time.monotonic()
    p = subprocess.Popen(["./VARO.EXE", "--headless", "--script", "session.txt", "--bench",
                          a.bench], cwd=ws, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                         text=True)
    reports = []  # (wall seconds, words)
    other = []
    last = [time.monotonic()]
    samples = []  # (wall seconds, (rss, anonymous, file) kB)
    block_rss = []  # (block, (rss, anonymous, file) kB) as each block ended
    done = threading.Event()

    def read():
        for line in p.stderr:
            now = time.monotonic()
            if line.startswith("report "):
                words = line.split()[1:]
                reports.append((now - start, words))
                last[0] = now
                if words[0] == "block":
                    # Read at once, while the program goes on with the next block's first step.
                    block_rss.append((int(words[1]), rss_kb(p.pid)))
            else:
                other.append(line.rstrip())
        done.set()

    def sample():
        while not done.is_set():
            kb = rss_kb(p.pid)
            if kb is not None:
                samples.append((time.monotonic() - start, kb))
            done.wait(0.25)

    threading.Thread(target=read, daemon=True).start()
    threading.Thread(target=sample, daemon=True).start()
    stuck = None
    while p.poll() is None:
        if time.monotonic() - last[0] > a.bound:
            stuck = reports[-1][1] if reports else ["start"]
            p.send_signal(signal.SIGKILL)
            break
        time.sleep(0.2)
    code = p.wait()
    done.wait(5)
    seconds = time.monotonic() - start

    failures = []
    if stuck:
        failures.append(f"stuck: no answer for {a.bound:.0f} s after 'report {' '.join(stuck)}'")
    if code != 0:
        failures.append(f"exit code {code}")
    names = [w for _, w in reports]
    if not any(w[0] == "end" for w in names):
        failures.append(f"the script did not reach its end (last: {names[-1] if names else None})")

    def field(words, key):
        return int(words[words.index(key) + 1])

    # The pointer.
    pointer_at_menu = [field(w, "pointer") for w in names if w[0] in ("menu", "end")]
    bad_menu = [v for v in pointer_at_menu if v != 0]
    if bad_menu:
        failures.append(f"pointer not shown at the menu: {len(bad_menu)} times {set(bad_menu)}")
    counters = {}
    for w in names:
        v = field(w, "pointer")
        counters[v] = counters.get(v, 0) + 1

    # The sweeps: each scripted Go adds one to the program's count.
    scripted, missed, previous = 0, 0, None
    for w in names:
        if w[0] == "sweep":
            scripted += 1
            if previous is None or field(w, "sweeps") != previous + 1:
                missed += 1
        previous = field(w, "sweeps")
    total_sweeps = field(names[-1], "sweeps") if names else 0
    if missed:
        failures.append(f"{missed} scripted sweeps did not finish")
    events = sum(1 for w in names if w[0] == "event")

    # Steps: the longest wall time between two reports.
    gaps = [(reports[i][0] - reports[i - 1][0], reports[i][1]) for i in range(1, len(reports))]
    worst = max(gaps, default=(0.0, []))

    block_rss = [(b, kb) for b, kb in block_rss if kb is not None]
    out = subprocess.run([os.path.join(binary, "save_check"), "read", ws, "varo.stp"],
                         capture_output=True, text=True).stdout.strip()
    if out != "ok varo.stp":
        failures.append(f"varo.stp: {out or 'absent'}")
    deb = ""
    if os.path.exists(os.path.join(ws, "varo.deb")):
        with open(os.path.join(ws, "varo.deb"), "rb") as f:
            deb = f.read().decode("latin-1").replace("\r", "")
        if "ERROR : 0" not in deb:
            failures.append("varo.deb reports an error")

    print(f"session: {seconds:.0f} s, exit {code}, {events} random events, {scripted} scripted "
          f"sweeps ({total_sweeps} sweeps in all, {missed} missed), {len(reports)} steps "
          f"reported")
    print(f"longest step: {worst[0]:.2f} s (before 'report {' '.join(worst[1][:2])}'), "
          f"bound {a.bound:.0f} s")
    print(f"pointer show counter at the reports: {dict(sorted(counters.items()))}; at the menu "
          f"{len(pointer_at_menu)} times, not 0: {len(bad_menu)}")
    if samples:
        kbs = [kb[0] for _, kb in samples]
        print(f"resident set: {len(samples)} samples, first {kbs[0]} kB, min {min(kbs)}, "
              f"max {max(kbs)}, last {kbs[-1]}")
    if block_rss:
        n = len(block_rss)
        marks = sorted({b for b in (0, 1, 4, 9, n // 4 - 1, n // 2 - 1, 3 * n // 4 - 1, n - 1)
                        if 0 <= b < n})
        print("resident set after block (all/anonymous/file kB): " +
              ", ".join(f"{block_rss[b][0] + 1}: {'/'.join(map(str, block_rss[b][1]))}"
                        for b in marks))
        half = len(block_rss) // 2
        if half >= 2:
            for i, what in enumerate(("all", "anonymous", "file")):
                first = block_rss[half - 1][1][i] - block_rss[0][1][i]
                second = block_rss[-1][1][i] - block_rss[half][1][i]
                print(f"growth ({what}): first half {first} kB, second half {second} kB "
                      f"({second / max(1, len(block_rss) - half - 1):.1f} kB per block)")
    with open(os.path.join(ws, "blocks.tsv"), "w") as f:
        f.write("block\trss_kB\tanonymous_kB\tfile_kB\n")
        for b, kb in block_rss:
            f.write(f"{b + 1}\t{kb[0]}\t{kb[1]}\t{kb[2]}\n")
    with open(os.path.join(ws, "rss.tsv"), "w") as f:
        f.write("seconds\trss_kB\tanonymous_kB\tfile_kB\n")
        for t, kb in samples:
            f.write(f"{t:.2f}\t{kb[0]}\t{kb[1]}\t{kb[2]}\n")
    if a.shots:
        shots = sorted(n for n in os.listdir(ws) if n.startswith("shot"))
        distinct = set()
        for n in shots:
            with open(os.path.join(ws, n), "rb") as f:
                distinct.add(f.read())
        print(f"screenshots: {len(shots)}, {len(distinct)} different screens")
    print(f"varo.stp: {out}")
    print("varo.deb: " + deb.strip().replace("\n", "; "))
    for line in other[-5:]:
        print("stderr: " + line)
    print(f"kept in {ws} (rss.tsv: sampled, blocks.tsv: at the end of each block)")
    for f in failures:
        print("FAILED: " + f)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
