#!/usr/bin/env python3
"""CPU ticks of idle programs with the simulated card, with publishing for
the monitor on (and no monitor watching) and off (MORVIK_VEZ01_MONITOR=0),
side by side in one run on a virtual X server.

Every program is started in both ways at once, given a moment to open its
device and settle once its window is mapped, and then its CPU ticks (user +
system, all threads, from /proc/PID/stat) are counted over the measured
seconds while nothing is clicked. An unwatched card should cost what a card
without publishing costs.

    xvfb-run -a -s '-screen 0 1280x1024x24 -noreset' \\
        bench/monitor/idle_ticks.py build/default/bin [seconds]
"""
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "cpu"))
from cpu_startup import TIMEOUT_S, mapped  # noqa: E402

PROGRAMS = ["gendemo", "counterdemo", "irqdemo"]
DEVICES = [("EXAM_GENERATE", "MV-MF01"), ("EXAM_COUNTER", "MV-CT24")]
SETTLE_S = 3


def ticks(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime + stime


def main():
    folder = sys.argv[1]
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 20.0
    record = len(sys.argv) > 3 and sys.argv[3] == "record"
    with tempfile.TemporaryDirectory() as segments, \
            tempfile.TemporaryDirectory() as recordings:
        base = dict(os.environ, MORVIK_VEZ01_MONITOR_DIR=segments)
        base.pop("MORVIK_VEZ01_CONFIG", None)
        if record:
            config = os.path.join(recordings, "record.toml")
            with open(config, "w") as f:
                for device, kind in DEVICES:
                    f.write(f'[[device]]\nname = "{device}"\n'
                            f'type = "{kind}"\n')
                    if kind == "MV-MF01":
                        f.write('record = { output = "out.wav", '
                                'input = "in.wav" }\n')
            base["MORVIK_VEZ01_CONFIG"] = config
        runs = []
        for program in PROGRAMS:
            for publishing in (True, False):
                env = dict(base)
                env.pop("MORVIK_VEZ01_MONITOR", None)
                if not publishing:
                    env["MORVIK_VEZ01_MONITOR"] = "0"
                process = subprocess.Popen(
                    [os.path.join(folder, program)], env=env,
                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                runs.append((program, publishing, process))
        deadline = time.monotonic() + TIMEOUT_S
        for program, _, process in runs:
            while not mapped(process.pid):
                if time.monotonic() > deadline or process.poll() is not None:
                    raise RuntimeError(f"{program}: no window")
                time.sleep(0.05)
        time.sleep(SETTLE_S)
        before = [ticks(process.pid) for _, _, process in runs]
        time.sleep(seconds)
        after = [ticks(process.pid) for _, _, process in runs]
        for process in (p for _, _, p in runs):
            process.kill()
            process.wait()
    print(f"CPU ticks ({os.sysconf('SC_CLK_TCK')}/s) in {seconds:g} s, idle"
          f"{', both streams configured to be recorded' if record else ''}:")
    print(f"{'program':<12} {'publishing on':>14} {'off':>6}")
    for i, program in enumerate(PROGRAMS):
        on = after[2 * i] - before[2 * i]
        off = after[2 * i + 1] - before[2 * i + 1]
        print(f"{program:<12} {on:>14} {off:>6}")


if __name__ == "__main__":
    main()
