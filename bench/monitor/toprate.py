#!/usr/bin/env python3
"""The card at its top rate, side by side: toprate (500,000 samples/s out
and in, output looped back, blocks of 50,000 to a callback, refills every
50 ms) in every case, one after another, for several rounds:

  copy        a bare copy of the same samples (the floor)
  off         the card with publishing off (MORVIK_VEZ01_MONITOR=0)
  unwatched   publishing on, no monitor watching
  watched     a monitor watching (toprate_watch), both streams published
  recorded    watched, and both streams recorded to WAV files

Each figure is the card process's CPU time per sample moved; the table
shows the median and the range of the rounds, and what publishing and
recording add to the card's work.

    bench/monitor/toprate.py build/default/bin [ROUNDS [SECONDS]]
"""
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

CASES = ["copy", "off", "unwatched", "watched", "recorded"]


def run_case(folder, case, seconds, segments, scratch):
    env = dict(os.environ, MORVIK_VEZ01_MONITOR_DIR=segments)
    env.pop("MORVIK_VEZ01_CONFIG", None)
    if case == "off":
        env["MORVIK_VEZ01_MONITOR"] = "0"
    if case == "recorded":
        config = os.path.join(scratch, "record.toml")
        for name in os.listdir(scratch):
            os.remove(os.path.join(scratch, name))
        with open(config, "w") as f:
            f.write('[[device]]\nname = "EXAM_GENERATE"\ntype = "MV-MF01"\n'
                    'record = { output = "out.wav", input = "in.wav" }\n')
        env["MORVIK_VEZ01_CONFIG"] = config
    watcher = None
    if case in ("watched", "recorded"):
        watcher = subprocess.Popen(
            [os.path.join(folder, "toprate_watch"), str(seconds + 10)],
            env=env)
        time.sleep(0.2)
    try:
        run = subprocess.run(
            [os.path.join(folder, "toprate"),
             "copy" if case == "copy" else "card", str(seconds)],
            env=env, capture_output=True, text=True)
    finally:
        if watcher:
            watcher.terminate()
            watcher.wait()
    if run.returncode != 0:
        raise RuntimeError(f"toprate, {case}: {run.stderr.strip()}")
    return float(re.match(r"([0-9.]+) ns/sample", run.stdout).group(1))


def main():
    folder = sys.argv[1]
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 5.0
    results = {case: [] for case in CASES}
    with tempfile.TemporaryDirectory() as segments, \
            tempfile.TemporaryDirectory() as scratch:
        for _ in range(rounds):
            for case in CASES:
                results[case].append(
                    run_case(folder, case, seconds, segments, scratch))
    load = os.getloadavg()
    print(f"ns of CPU per sample moved, {rounds} rounds of {seconds:g} s "
          f"(load {load[0]:.2f} {load[1]:.2f} {load[2]:.2f}):")
    median = {case: statistics.median(v) for case, v in results.items()}
    for case in CASES:
        v = results[case]
        print(f"  {case:<10} median {median[case]:7.3f}  "
              f"range {min(v):7.3f} .. {max(v):7.3f}")
    base = median["unwatched"]
    publishing = median["watched"] - base
    recording = median["recorded"] - median["watched"]
    print(f"  publishing adds {100 * publishing / base:+.0f} % to the "
          f"unwatched card; recording adds {100 * recording / base:+.0f} % "
          f"more ({recording / publishing if publishing > 0 else 0:.2f} "
          f"of what publishing adds)")


if __name__ == "__main__":
    main()
