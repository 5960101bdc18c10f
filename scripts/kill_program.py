#!/usr/bin/env python3
"""Crash safety of the whole program: one headless session that makes a save of every kind
(the calibration's lev.cal, sin.cal, mls1.cal and rta.cal, an impedance sweep with dumgraf.Imp,
DumImp.Frs, .IMP, the text export and .ZMA, the parameter measurement with DumParam.Frs, .SML and
its report, the scope, FFT, frequency response and MLS module files and their exports, varo.stp
and varo.deb at exit) is started RUNS times over the same old files and killed with SIGKILL:
half of the runs at a random moment of the session, half at a random save point (a temporary
made, each write into it, its fsync, its rename; the program kills itself there, through
tools/save_check's preloaded hooks). After each kill every file must be byte for byte its old
version (or absent, when it had none) or one of the versions an unkilled run of the session
saves, and the program's own reader must take it. In every CLEANUP-th killed workspace the
program is then started again and ended: no temporary of the program may be left anywhere,
and every file must still be a whole version.

  scripts/kill_program.py [RUNS] [--build DIR] [--jobs N] [--seed S] [--cleanup N] [--keep]

Old versions: the same session on another bench (another woofer, a real board at 0x310, which
varo.stp keeps). The saves in
the job folder and the module files start absent, since a save that finds its file asks
"Replace it ?", which one fixed script could not answer for both cases."""
import argparse
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor

OLD_BENCH = "device.Re=5.5 device.Fs=45 board.ideal=no board.base=0x310"
NEW_BENCH = "board.ideal=yes"
FIXED_TIME = "1798110000"  # any moment: files stamped with the date are the same in every run
# The program's own temporaries: "." + the file's name + ".varo-" + six characters of mkstemp.
TEMPORARY = re.compile(r"^\..+\.varo-[A-Za-z0-9]{6}$")
# Inputs of the session, not saves of the program.
INPUTS = {"VARO.EXE", "session.txt", "P1_14.MLS", "P2_14.MLS"}
# Left by the old session in the program directory; everything else starts absent.
OLD_KEPT = ["lev.cal", "sin.cal", "mls1.cal", "rta.cal", "varo.stp", "varo.deb", "dumgraf.Imp",
            "DumImp.Frs", "DumParam.Frs"]


def keys(*lines):
    return "".join(line + "\n" for line in lines)


def save_as(name):
    return keys("wait 100", "type " + name, "key Enter", "wait 100")


SESSION = (
    keys("wait 100", "key Enter", "wait 100")
    # Disk, Calibration: the four .cal files
    + keys("key D", "key C", "wait 100", "key Enter", "wait 100", "key Enter", "wait 2000000")
    # Impedance: a sweep, .IMP, the text, .ZMA (the check box three Tabs from the name)
    + keys("key S", "key Down", "key Enter", "wait 200", "key G", "wait 400000", "key F2")
    + save_as("WOOF") + keys("key Shift+F2") + save_as("WOOF")
    + keys("key F2", "wait 100", "type WOOFZ", "key Tab", "key Tab", "key Tab", "key Space",
           "wait 50", "click 410 209", "wait 100", "key Esc", "wait 100")
    # Parameters: free air, added mass, the report's text and .SML
    + keys("key S", "key Down", "key Down", "key Enter", "wait 100", "key Q", "type SEAS",
           "key Enter", "type W18", "key Enter", "type 6.2", "key Enter", "wait 200000",
           "key A", "type 10", "key Enter", "type 130", "key Enter", "wait 200000",
           "key Shift+F2") + save_as("REPORT") + keys("key F2") + save_as("WOOFER")
    + keys("key Esc", "wait 100")
    # Scope and FFT: their files and texts
    + keys("key T", "key Down", "key Down", "key Enter", "wait 100", "key Alt+1", "key PageUp",
           "key Enter", "wait 300", "key F2", "key Shift+F2", "key Esc", "wait 100",
           "key F", "wait 100", "key Alt+W", "key Alt+S", "key Alt+S", "key Enter", "wait 300",
           "key Shift+F2", "key F2", "key Esc", "wait 100")
    # Frequency response: a sweep, .FRD and .FRQ
    + keys("key S", "key Enter", "wait 100", "key Enter", "wait 100000", "key Shift+F2",
           "key F2", "key Esc", "wait 100")
    # MLS: a measurement, .MLR and its text
    + keys("key M", "key Enter", "wait 100", "key G", "wait 3000", "key F2") + save_as("LP2")
    + keys("key Shift+F2") + save_as("LP2") + keys("key Esc", "wait 100")
    + keys("key D", "key X"))


def tree(root):
    """Relative paths of the files below root: (saves, temporaries)."""
    saves, temporaries = {}, []
    for top, _, names in os.walk(root):
        for name in names:
            path = os.path.relpath(os.path.join(top, name), root)
            if TEMPORARY.match(name):
                temporaries.append(path)
            elif path not in INPUTS and not name.endswith(".png"):
                with open(os.path.join(top, name), "rb") as f:
                    saves[path] = f.read()
    return saves, temporaries


def environment(hooks, **extra):
    env = dict(os.environ, LD_PRELOAD=hooks, VARO_FIXED_TIME=FIXED_TIME)
    env.update({k: str(v) for k, v in extra.items()})
    return env


# Start-up, the about box, and out through the menu.
START_AND_EXIT = keys("wait 100", "key Enter", "wait 100", "key D", "key X")


def run_session(workspace, bench, env=None, timeout=300, script=SESSION):
    with open(os.path.join(workspace, "session.txt"), "w") as f:
        f.write(script)
    return subprocess.run(["./VARO.EXE", "--headless", "--script", "session.txt", "--bench",
                           bench], cwd=workspace, env=env, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL, timeout=timeout).returncode


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("runs", type=int, nargs="?", default=300)
    ap.add_argument("--build", default="build")
    ap.add_argument("--jobs", type=int, default=3)
    ap.add_argument("--seed", type=int, default=14)
    ap.add_argument("--cleanup", type=int, default=10)
    ap.add_argument("--keep", action="store_true")
    a = ap.parse_args()
    os.chdir(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    binary = os.path.abspath(os.path.join(a.build, "bin"))
    hooks = os.path.join(binary, "save_hooks.so")
    for tool in ("varo", "save_check", "mls-permutations", "save_hooks.so"):
        if not os.path.exists(os.path.join(binary, tool)):
            sys.exit(f"build {tool} first (cmake --build {a.build} --target varo save_check "
                     "save_hooks mls-permutations)")
    work = tempfile.mkdtemp(prefix="varo-kill-program-")
    rng = random.Random(a.seed)

    # The old files.
    old = os.path.join(work, "old")
    os.makedirs(os.path.join(old, "DATA", "JOB1"))
    shutil.copy(os.path.join(binary, "varo"), os.path.join(old, "VARO.EXE"))
    subprocess.run([os.path.join(binary, "mls-permutations"), old], check=True,
                   stdout=subprocess.DEVNULL)
    if run_session(old, OLD_BENCH, environment(hooks)) != 0:
        sys.exit("the old session did not end cleanly")
    made, _ = tree(old)
    for path in made:
        if path not in OLD_KEPT:
            os.remove(os.path.join(old, path))
    old_files, _ = tree(old)

    # Two unkilled runs: every version they save, and the proof that a run is repeatable.
    finals, logs = [], []
    for n in range(2):
        ws, log = os.path.join(work, f"reference{n}"), os.path.join(work, f"log{n}")
        shutil.copytree(old, ws)
        os.makedirs(log)
        start = time.monotonic()
        code = run_session(ws, NEW_BENCH, environment(hooks, VARO_SAVE_LOG=log))
        seconds = time.monotonic() - start
        if code != 0:
            sys.exit(f"the unkilled session ended with {code}")
        final, temporaries = tree(ws)
        if temporaries:
            sys.exit(f"the unkilled session left temporaries: {temporaries}")
        finals.append(final)
        logs.append(log)
    if finals[0] != finals[1]:
        differ = sorted(p for p in set(finals[0]) | set(finals[1])
                        if finals[0].get(p) != finals[1].get(p))
        sys.exit(f"two unkilled runs saved different files: {differ}")
    final = finals[0]
    reference = os.path.realpath(os.path.join(work, "reference0"))
    versions = {p: {b} for p, b in old_files.items()}
    saves = 0
    with open(os.path.join(logs[0], "index")) as f:
        for line in f:
            number, path = line.split(" ", 1)
            rel = os.path.relpath(os.path.realpath(path.strip()), reference)
            with open(os.path.join(logs[0], number), "rb") as kept:
                versions.setdefault(rel, set()).add(kept.read())
            saves += 1
    with open(os.path.join(logs[0], "points")) as f:
        points = sum(1 for _ in f)
    for p, b in final.items():
        if b not in versions.get(p, set()):
            sys.exit(f"{p}: the unkilled run's file is no version it saved")
    changed = sum(1 for p in final if old_files.get(p) != final[p])
    print(f"session: {seconds:.2f} s unkilled, {saves} saves of {len(final)} files "
          f"({changed} differ from their old version), {points} save points")

    def check(ws):
        """What is wrong with the files in ws: (problems, bytes lost, files a reader took)."""
        got, _ = tree(ws)
        problems, lost = [], 0
        for path in set(got) | set(old_files):
            if path not in got:
                problems.append(f"{path} lost")
                lost += len(old_files[path])
            elif got[path] not in versions.get(path, set()):
                problems.append(f"{path} is no version ({len(got[path])} bytes)")
                lost += max(len(v) for v in versions.get(path, {b""}))
        out = subprocess.run([os.path.join(binary, "save_check"), "read", ws] + sorted(got),
                             capture_output=True, text=True).stdout.split("\n")
        problems += [line for line in out if line.startswith("refused ")]
        return problems, lost, sum(1 for line in out if line.startswith("ok "))

    # The check itself must see damage: the unkilled run's files with one cut short, one
    # longer by a byte and one gone.
    control = os.path.join(work, "control")
    shutil.copytree(os.path.join(work, "reference1"), control)
    with open(os.path.join(control, "DATA", "JOB1", "WOOF.IMP"), "r+b") as f:
        f.truncate(len(final["DATA/JOB1/WOOF.IMP"]) // 2)
    with open(os.path.join(control, "sin.cal"), "ab") as f:
        f.write(b"\0")
    os.remove(os.path.join(control, "lev.cal"))
    seen, _, _ = check(control)
    if not all(any(name in problem for problem in seen)
               for name in ("WOOF.IMP is no version", "sin.cal is no version", "lev.cal lost",
                            "refused DATA/JOB1/WOOF.IMP")):
        sys.exit(f"the check does not see damage as it should: {seen}")
    shutil.rmtree(control)
    kinds = {}
    with open(os.path.join(logs[0], "points")) as f:
        for line in f:
            number, kind = line.split()[:2]
            kinds[int(number)] = kind

    def one(run):
        r = random.Random(a.seed * 100003 + run)
        point = None
        ws = os.path.join(work, f"run{run}")
        shutil.copytree(old, ws)
        at_point = run % 2 == 0
        if at_point:
            point = r.randint(1, points)
            code = run_session(ws, NEW_BENCH, environment(hooks, VARO_KILL_AT=point))
            how = f"save point {point}"
        else:
            delay = r.uniform(0.0, seconds)
            with open(os.path.join(ws, "session.txt"), "w") as f:
                f.write(SESSION)
            p = subprocess.Popen(["./VARO.EXE", "--headless", "--script", "session.txt",
                                  "--bench", NEW_BENCH], cwd=ws, env=environment(hooks),
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(delay)
            p.send_signal(signal.SIGKILL)
            code = p.wait()
            how = f"{delay * 1000:.0f} ms"
        killed = code == -signal.SIGKILL
        got, temporaries = tree(ws)
        problems, lost, checked_by_reader = check(ws)
        cleaned, unclean = None, []
        if a.cleanup and run % a.cleanup == 0:
            # The program started again over what the kill left, and ended at once: none of the
            # temporaries stays, and every file is still a whole version.
            code2 = run_session(ws, NEW_BENCH, environment(hooks), script=START_AND_EXIT)
            again, left = tree(ws)
            wrong = sorted(p for p, b in again.items() if b not in versions.get(p, set()))
            cleaned = (code2 == 0 and not left and not wrong, len(temporaries), left)
            if not cleaned[0]:
                unclean.append(f"started again: exit {code2}, temporaries {left}, "
                                f"files no version {wrong}")
        if not a.keep and not problems and not unclean:
            shutil.rmtree(ws)
        return dict(run=run, how=how, killed=killed, kind=kinds.get(point) if at_point else None, files=len(got), problems=problems + unclean,
                    damaged=len(problems),
                    lost=lost, temporaries=len(temporaries), readers=checked_by_reader,
                    cleaned=cleaned, at_point=at_point)

    with ThreadPoolExecutor(a.jobs) as pool:
        results = list(pool.map(one, range(1, a.runs + 1)))
    files = sum(r["files"] for r in results)
    damaged = sum(r["damaged"] for r in results)
    lost = sum(r["lost"] for r in results)
    for r in results:
        for p in r["problems"]:
            print(f"run {r['run']} ({r['how']}): {p}")
    killed = sum(r["killed"] for r in results)
    point_runs = [r for r in results if r["at_point"]]
    cleanups = [r["cleaned"] for r in results if r["cleaned"] is not None]
    by_kind = {}
    for r in point_runs:
        by_kind[r["kind"]] = by_kind.get(r["kind"], 0) + 1
    print(f"runs {len(results)} killed {killed} (at a save point {len(point_runs)}, at a random "
          f"moment {len(results) - len(point_runs)}) files-checked {files} "
          f"by-their-reader {sum(r['readers'] for r in results)} damaged {damaged} "
          f"bytes-lost {lost}")
    print("save points killed at: " + ", ".join(f"{k} {n}" for k, n in sorted(by_kind.items())))
    print(f"temporaries left by a kill: {sum(r['temporaries'] for r in results)} in "
          f"{sum(1 for r in results if r['temporaries'])} runs; next session over a killed one: "
          f"{sum(1 for c in cleanups if c[0])} of {len(cleanups)} clean "
          f"({sum(c[1] for c in cleanups)} temporaries removed)")
    failed = damaged or any(not c[0] for c in cleanups)
    if a.keep or failed:
        print(f"kept in {work}")
    else:
        shutil.rmtree(work)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
