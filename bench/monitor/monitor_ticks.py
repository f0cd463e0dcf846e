#!/usr/bin/env python3
"""CPU ticks of the monitor watching a busy card, side by side in one run:
this build's simcardmonitor and, if given, a reference build of it watch
the same program at once, on a virtual X server.

Two cases, one after the other, each with its own segment folder:
  gendemo   gendemo in continuous mode (output and input), the monitors
            at their default screen of 1 s;
  top rate  cardplayer (tests' helper) playing and acquiring 500,000
            samples/s, the monitors' screen set to 10 s in their settings
            (a reference build that reads no settings keeps its 1 s).
Ticks (user + system, all threads, /proc/PID/stat) are counted over the
measured seconds after the window has settled.

    xvfb-run -a -s '-screen 0 1366x768x24 -noreset' \\
        bench/monitor/monitor_ticks.py build/default/bin [REFERENCE|-] [seconds]
"""
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "cpu"))
from cpu_startup import TIMEOUT_S, mapped  # noqa: E402
from idle_ticks import ticks  # noqa: E402

SETTLE_S = 3


def window_of(pid):
    deadline = time.monotonic() + TIMEOUT_S
    while not mapped(pid):
        if time.monotonic() > deadline:
            raise RuntimeError(f"process {pid}: no window")
        time.sleep(0.05)
    return subprocess.run(
        ["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
        capture_output=True, text=True).stdout.split()[0]


def start_gendemo(folder, env):
    gendemo = subprocess.Popen([os.path.join(folder, "gendemo")], env=env,
                               stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    window = window_of(gendemo.pid)
    time.sleep(1)
    # Both check boxes of the continuous part, then its Start button, where
    # the window places them.
    for x, y in ((18, 112), (18, 153), (48, 200)):
        subprocess.run(["xdotool", "mousemove", "--window", window, str(x),
                        str(y), "click", "1"], check=True)
        time.sleep(0.3)
    return gendemo


def start_player(folder, env):
    player = subprocess.Popen([os.path.join(folder, "cardplayer"), "500000"],
                              env=env, stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL)
    player.stdout.readline()  # "ready"
    return player


def measure(case, start, folder, monitors, seconds, time_base):
    with tempfile.TemporaryDirectory() as segments, \
            tempfile.TemporaryDirectory() as config:
        os.makedirs(os.path.join(config, "simcardmonitor"))
        with open(os.path.join(config, "simcardmonitor",
                               "simcardmonitor.conf"), "w") as f:
            f.write(f"[scope]\ntimeBase={time_base}\n")
        env = dict(os.environ, MORVIK_VEZ01_MONITOR_DIR=segments,
                   XDG_CONFIG_HOME=config)
        program = start(folder, env)
        watchers = [subprocess.Popen([m], env=env, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
                    for m in monitors]
        try:
            for watcher in watchers:
                window_of(watcher.pid)
            time.sleep(SETTLE_S)
            before = [ticks(w.pid) for w in watchers]
            time.sleep(seconds)
            after = [ticks(w.pid) for w in watchers]
        finally:
            for process in watchers + [program]:
                process.kill()
                process.wait()
    hz = os.sysconf("SC_CLK_TCK")
    for monitor, b, a in zip(monitors, before, after):
        print(f"{case:<9} {monitor:<50} {a - b:>6} ticks "
              f"({100.0 * (a - b) / hz / seconds:.1f} % of a core)")


def main():
    folder = sys.argv[1]
    monitors = [os.path.join(folder, "simcardmonitor")]
    if len(sys.argv) > 2 and sys.argv[2] != "-":
        monitors.append(sys.argv[2])
    seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 20.0
    print(f"CPU ticks ({os.sysconf('SC_CLK_TCK')}/s) in {seconds:g} s:")
    measure("gendemo", start_gendemo, folder, monitors, seconds, 1)
    measure("top rate", start_player, folder, monitors, seconds, 10)


if __name__ == "__main__":
    main()
