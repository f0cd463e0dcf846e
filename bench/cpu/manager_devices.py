#!/usr/bin/env python3
"""CPU that simcardmanager needs from its start to a shown window with N
devices registered in its configuration file, beside a bare Qt window
with one button, measured side by side on a virtual X server.

The devices' share is the manager's CPU with N devices less its CPU with
the built-in configuration alone; it is fitted to N, N lg N and N^2 as
Google Benchmark fits its complexities (a coefficient by least squares,
the RMS of the relative errors), and the fit of the smallest RMS is shown
with the RMS of each.

    xvfb-run -a -s '-screen 0 1280x1024x24 -noreset' \\
        bench/cpu/manager_devices.py build/default/bin [runs] [--against DIR]

With --against, an earlier build's manager runs in the same turns.
"""
import math
import os
import statistics
import sys
import tempfile

from cpu_startup import cpu_to_window, take_against

DEVICES = [0, 10, 1000, 2000, 3000]


def config_of(folder, devices):
    path = os.path.join(folder, f"devices{devices}.toml")
    with open(path, "w", encoding="utf-8") as out:
        for i in range(devices):
            out.write(f'[[device]]\nname = "D{i}"\ntype = "MV-MF01"\n\n')
    return path


def fit(points):
    """The complexity of the smallest RMS among N, N lg N and N^2 for
    (n, time) points with n > 0: (name, coefficient, rms, every rms)."""
    curves = {"N": lambda n: n, "NlgN": lambda n: n * math.log2(n),
              "N^2": lambda n: n * n}
    fits = {}
    for name, f in curves.items():
        coefficient = (sum(t * f(n) for n, t in points)
                       / sum(f(n) ** 2 for n, _ in points))
        mean = statistics.mean(t for _, t in points)
        rms = math.sqrt(statistics.mean((t - coefficient * f(n)) ** 2
                                        for n, t in points)) / mean
        fits[name] = (coefficient, rms)
    best = min(fits, key=lambda name: fits[name][1])
    return best, fits[best][0], fits[best][1], fits


def main():
    args = sys.argv[1:]
    against = take_against(args, __doc__)
    if not args:
        sys.exit(__doc__)
    folders = [args[0]] + ([against] if against else [])
    runs = int(args[1]) if len(args) > 1 else 9
    with tempfile.TemporaryDirectory() as home:
        base = dict(os.environ, XDG_CONFIG_HOME=home, MORVIK_VEZ01_JOURNAL="")
        base.pop("QT_QPA_PLATFORM", None)
        configs = {n: config_of(home, n) if n else "" for n in DEVICES}
        bare = []
        cpu = {folder: {n: [] for n in DEVICES} for folder in folders}
        for _ in range(runs):
            bare.append(cpu_to_window(os.path.join(args[0], "bare_window"),
                                      base))
            for n in DEVICES:
                env = dict(base, MORVIK_VEZ01_CONFIG=configs[n])
                for folder in folders:
                    cpu[folder][n].append(cpu_to_window(
                        os.path.join(folder, "simcardmanager"), env))
    bare_ms = statistics.median(bare)
    print(f"bare window: {bare_ms:.1f} ms")
    for folder in folders:
        medians = {n: statistics.median(cpu[folder][n]) for n in DEVICES}
        print(folder)
        print(f"{'devices':>8} {'median ms':>10} {'/ bare':>7} {'/ 1000':>7}")
        for n in DEVICES:
            print(f"{n:8d} {medians[n]:10.1f} {medians[n] / bare_ms:7.2f}"
                  f" {medians[n] / medians[1000]:7.2f}")
        points = [(n, medians[n] - medians[0]) for n in DEVICES if n >= 1000]
        name, coefficient, rms, fits = fit(points)
        every = ", ".join(f"{k} {v[1]:.0%}" for k, v in fits.items())
        print(f"devices' share fits {coefficient:.4g} {name} ms, "
              f"RMS {rms:.0%} (RMS of each: {every})")


if __name__ == "__main__":
    main()
