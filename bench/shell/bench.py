#!/usr/bin/env python3
"""Shell benchmark (prints figures; not a test). Run under Xvfb, see run.sh.

For each program, several runs in fresh XDG folders: time from exec to the page's first host
call, and peak memory of the whole app (the program and its web engine processes: sum of PSS,
and of RSS, sampled every 20 ms until 3 s after the first call). Runs alternate between the two
programs, in ABBA order so neither always goes first, after one discarded warm-up run of each
(disk caches). Each side prints its min and median; the ratios compare medians and mins.

KORVEL_HARDWARE_ACCELERATION reaches Korvel only; the bare window keeps WebKitGTK's defaults.
BENCH_KORVEL_ENV="NAME=VALUE ..." adds variables to Korvel's environment only, for trying an
engine option without a rebuild.
"""
import os
import statistics
import subprocess
import sys
import tempfile
import threading
import time

RUNS = int(os.environ.get("BENCH_RUNS", "6"))
ROLES = ("ui", "web", "network", "other")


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


def role(pid, root):
    if pid == root:
        return "ui"
    try:
        with open(f"/proc/{pid}/comm") as f:
            name = f.read().strip()
    except OSError:
        return "other"
    if name.startswith("WebKitWebProces"):
        return "web"
    if name.startswith("WebKitNetworkPr"):
        return "network"
    return "other"


def memory_kib(root):
    """PSS per role and the RSS sum of the process tree, in KiB."""
    pss = dict.fromkeys(ROLES, 0)
    rss = 0
    for p in tree(root):
        try:
            with open(f"/proc/{p}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        pss[role(p, root)] += int(line.split()[1])
                    elif line.startswith("Rss:"):
                        rss += int(line.split()[1])
        except OSError:
            pass
    return pss, rss


def one_run(command, extra_env):
    root = tempfile.mkdtemp(prefix="korvel-bench-")
    env = dict(os.environ)
    env.update(extra_env)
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
    peak = {"pss": 0, "rss": 0, **dict.fromkeys(ROLES, 0)}
    deadline = None
    while True:
        now = time.monotonic()
        if first.is_set() and deadline is None:
            deadline = now + 3.0
        if (deadline and now > deadline) or now - start > 60:
            break
        pss, rss = memory_kib(proc.pid)
        peak["pss"] = max(peak["pss"], sum(pss.values()))
        peak["rss"] = max(peak["rss"], rss)
        for r in ROLES:
            peak[r] = max(peak[r], pss[r])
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
    peak["t"] = stamp["t"]
    return peak


def parse_env(text):
    pairs = {}
    for item in text.split():
        name, _, value = item.partition("=")
        pairs[name] = value
    return pairs


def main():
    korvel, bare, page = sys.argv[1], sys.argv[2], sys.argv[3]
    korvel_env = parse_env(os.environ.get("BENCH_KORVEL_ENV", ""))
    sides = {"korvel": ([korvel], korvel_env), "bare": ([bare, page], {})}
    for command, extra in sides.values():  # warm-up, not counted
        one_run(command, extra)
    results = {"korvel": [], "bare": []}
    for i in range(RUNS):
        order = ("korvel", "bare") if i % 2 == 0 else ("bare", "korvel")
        for name in order:
            results[name].append(one_run(*sides[name]))

    summary = {}
    for name, runs in results.items():
        med = {k: statistics.median(r[k] for r in runs) for k in runs[0]}
        low = {k: min(r[k] for r in runs) for k in runs[0]}
        summary[name] = (med, low)
        parts = "  ".join(f"{r} {med[r] / 1024:5.1f}" for r in ROLES if med[r])
        print(f"{name:7s} first host call  median {med['t'] * 1000:5.0f} ms  min {low['t'] * 1000:5.0f} ms   "
              f"peak PSS  median {med['pss'] / 1024:6.1f} MiB  min {low['pss'] / 1024:6.1f} MiB   "
              f"peak RSS median {med['rss'] / 1024:6.1f} MiB   ({len(runs)} runs)")
        print(f"{'':7s} peak PSS by process, median MiB: {parts}")
    (km, kl), (bm, bl) = summary["korvel"], summary["bare"]
    gpu = os.environ.get("KORVEL_HARDWARE_ACCELERATION", "")
    extra = f"; BENCH_KORVEL_ENV={os.environ['BENCH_KORVEL_ENV']}" if korvel_env else ""
    print(f"ratio   time  medians {km['t'] / bm['t']:.2f}x  mins {kl['t'] / bl['t']:.2f}x (goal <= 1.1x)   "
          f"peak PSS  medians {km['pss'] / bm['pss']:.2f}x  mins {kl['pss'] / bl['pss']:.2f}x (goal <= 0.7x)   "
          f"peak RSS medians {km['rss'] / bm['rss']:.2f}x")
    print(f"        (bare window: WebKitGTK defaults; KORVEL_HARDWARE_ACCELERATION={gpu or 'unset'}{extra})")


if __name__ == "__main__":
    main()
