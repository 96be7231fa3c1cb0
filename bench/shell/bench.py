#!/usr/bin/env python3
"""Shell benchmark (prints figures; not a test). Run under Xvfb, see run.sh.

For each program, several runs in fresh XDG folders: time from exec to the page's first host
call, and peak memory of the whole app (the program and its web engine processes: sum of PSS,
and of RSS, sampled every 20 ms until 3 s after the first call). KORVEL_HARDWARE_ACCELERATION
reaches Korvel only; the bare window keeps WebKitGTK's defaults.
"""
import os
import statistics
import subprocess
import sys
import tempfile
import threading
import time

RUNS = int(os.environ.get("BENCH_RUNS", "5"))


def tree(pid):
    pids, todo = [], [pid]
    while todo:
        p = todo.pop()
        pids.append(p)
        try:
            with open(f"/proc/{p}/task/{p}/children") as f:
                todo += [int(c) for c in f.read().split()]
        except OSError:
            pass
    return pids


def memory_kib(pid):
    pss = rss = 0
    for p in tree(pid):
        try:
            with open(f"/proc/{p}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        pss += int(line.split()[1])
                    elif line.startswith("Rss:"):
                        rss += int(line.split()[1])
        except OSError:
            pass
    return pss, rss


def one_run(command):
    root = tempfile.mkdtemp(prefix="korvel-bench-")
    env = dict(os.environ)
    for name in ("XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"):
        env[name] = os.path.join(root, name.lower())
        os.makedirs(env[name], mode=0o700)
    first = threading.Event()
    start = time.monotonic()
    proc = subprocess.Popen(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    stamp = {}

    def read():
        for line in proc.stdout:
            if line.strip() == "first-call" and not first.is_set():
                stamp["t"] = time.monotonic() - start
                first.set()

    threading.Thread(target=read, daemon=True).start()
    peak = (0, 0)
    deadline = None
    while True:
        now = time.monotonic()
        if first.is_set() and deadline is None:
            deadline = now + 3.0
        if (deadline and now > deadline) or now - start > 60:
            break
        pss, rss = memory_kib(proc.pid)
        peak = (max(peak[0], pss), max(peak[1], rss))
        time.sleep(0.02)
    for p in reversed(tree(proc.pid)):
        try:
            os.kill(p, 15)
        except OSError:
            pass
    proc.wait(10)
    subprocess.run(["rm", "-rf", root])
    if "t" not in stamp:
        raise SystemExit(f"{command[0]}: the page made no host call")
    return stamp["t"], peak


def main():
    korvel, bare, page = sys.argv[1], sys.argv[2], sys.argv[3]
    results = {"korvel": [], "bare": []}
    for _ in range(RUNS):  # alternate so both see the same machine load
        results["korvel"].append(one_run([korvel]))
        results["bare"].append(one_run([bare, page]))
    med = {}
    for name, runs in results.items():
        t = statistics.median(r[0] for r in runs)
        pss = statistics.median(r[1][0] for r in runs)
        rss = statistics.median(r[1][1] for r in runs)
        med[name] = (t, pss, rss)
        print(f"{name:7s} time to first host call {t * 1000:7.0f} ms   peak PSS {pss / 1024:6.1f} MiB   "
              f"peak RSS {rss / 1024:6.1f} MiB   (median of {len(runs)})")
    k, b = med["korvel"], med["bare"]
    gpu = os.environ.get("KORVEL_HARDWARE_ACCELERATION", "")
    print(f"ratio   time {k[0] / b[0]:.2f}x (goal <= 1.1x)   peak PSS {k[1] / b[1]:.2f}x (goal <= 0.7x)   "
          f"peak RSS {k[2] / b[2]:.2f}x   (bare window: WebKitGTK defaults; "
          f"KORVEL_HARDWARE_ACCELERATION={gpu or 'unset'})")


if __name__ == "__main__":
    main()
