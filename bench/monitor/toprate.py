#!/usr/bin/env python3
"""The card at its top rate, side by side: toprate (500,000 samples/s out
and in, output looped back, blocks of 50,000 to a callback, refills every
50 ms) in every case, one after another, for several rounds:

  copy        a bare copy of the same samples (the floor)
  copy-waking the copy with a thread waking as often as the card's
              publishing thread does while watched and nothing else
              brings the streams up to date (25 times a second), doing
              nothing: what that rate of wake-ups alone costs
  off         the card with publishing off (MORVIK_VEZ01_MONITOR=0)
  unwatched   publishing on, no monitor watching
  watched     a monitor watching (toprate_watch), both streams published
  recorded    watched, and both streams recorded to WAV files
  recorded-sr watched, both streams recorded to sigrok sessions (.sr)
  recorded-csv watched, both streams recorded to CSV files (.csv)
  impaired    unwatched, with every impairment of the input on (noise,
              drift, gain error, loopback delay and attenuation, a clock
              off by ppm): each sample worked out with them, not on the
              ideal signal's fast path; this build only, as an earlier
              build has no impairments

Each figure is the card process's CPU time per sample moved; the table
shows the median and the range of the rounds, what publishing and
recording add to the card's work, and what a session's or a CSV file's
recording costs beside a WAV file's.

With --against FOLDER every case also runs, in the same rounds, with an
earlier build: FOLDER is its bin folder (its own toprate and watcher run,
which load its library) or a folder holding a copy of its
libmorvik_vez01.so (found first through LD_LIBRARY_PATH): the two builds
side by side under the same load. A folder with neither is refused, so
that this build is never measured twice in its place.

    bench/monitor/toprate.py build/default/bin [ROUNDS [SECONDS]]
                             [--against FOLDER]
"""
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "cpu"))
from cpu_startup import take_against  # noqa: E402

CASES = ["copy", "copy-waking", "off", "unwatched", "watched", "recorded",
         "recorded-sr", "recorded-csv", "impaired"]
IMPAIRED = ('impair = { noise_rms = 1.5, drift = 0.25, gain_error = 0.002, '
            'loop_delay = 3, loop_attenuation = 0.5, clock_ppm = 40 }\n')
# The recordings' formats, by their files' ending.
RECORDED = {"recorded": "wav", "recorded-sr": "sr", "recorded-csv": "csv"}


def run_case(folder, case, seconds, segments, scratch, against=None):
    env = dict(os.environ, MORVIK_VEZ01_MONITOR_DIR=segments)
    if against and os.path.exists(os.path.join(against, "toprate")):
        folder = against
    elif against:
        env["LD_LIBRARY_PATH"] = against
    env.pop("MORVIK_VEZ01_CONFIG", None)
    if case == "off":
        env["MORVIK_VEZ01_MONITOR"] = "0"
    if case in RECORDED:
        config = os.path.join(scratch, "record.toml")
        for name in os.listdir(scratch):
            os.remove(os.path.join(scratch, name))
        ending = RECORDED[case]
        with open(config, "w") as f:
            f.write('[[device]]\nname = "EXAM_GENERATE"\ntype = "MV-MF01"\n'
                    f'record = {{ output = "out.{ending}", '
                    f'input = "in.{ending}" }}\n')
        env["MORVIK_VEZ01_CONFIG"] = config
    if case == "impaired":
        config = os.path.join(scratch, "impaired.toml")
        with open(config, "w") as f:
            f.write('[[device]]\nname = "EXAM_GENERATE"\ntype = "MV-MF01"\n'
                    + IMPAIRED)
        env["MORVIK_VEZ01_CONFIG"] = config
    watcher = None
    if case == "watched" or case in RECORDED:
        watcher = subprocess.Popen(
            [os.path.join(folder, "toprate_watch"), str(seconds + 10)],
            env=env)
        time.sleep(0.2)
    try:
        run = subprocess.run(
            [os.path.join(folder, "toprate"),
             case if case.startswith("copy") else "card", str(seconds)],
            env=env, capture_output=True, text=True)
    finally:
        if watcher:
            watcher.terminate()
            watcher.wait()
    if run.returncode != 0:
        raise RuntimeError(f"toprate, {case}: {run.stderr.strip()}")
    return float(re.match(r"([0-9.]+) ns/sample", run.stdout).group(1))


def report(title, results):
    median = {case: statistics.median(v) for case, v in results.items()
              if v}
    print(title)
    for case in CASES:
        v = results[case]
        if not v:
            continue
        print(f"  {case:<11} median {median[case]:7.3f}  "
              f"range {min(v):7.3f} .. {max(v):7.3f}")
    base = median["unwatched"]
    publishing = median["watched"] - base
    recording = median["recorded"] - median["watched"]
    print(f"  publishing adds {100 * publishing / base:+.0f} % to the "
          f"unwatched card; recording adds {100 * recording / base:+.0f} % "
          f"more ({recording / publishing if publishing > 0 else 0:.2f} "
          f"of what publishing adds)")
    for case in ("recorded-sr", "recorded-csv"):
        added = median[case] - median["watched"]
        print(f"  {case}: {median[case] / median['recorded']:.2f} x the WAV "
              f"recording's CPU per sample; the recording itself adds "
              f"{added:.3f} ({added / recording if recording > 0 else 0:.2f}"
              f" x what WAV adds)")
    if "impaired" in median:
        ratio = median["impaired"] / base
        print(f"  impaired: {ratio:.2f} x the ideal signal's CPU per sample "
              f"(goal: at most 2): {'holds' if ratio <= 2 else 'MISSED'}")
    waking = median["copy-waking"] - median["copy"]
    print(f"  a thread waking 25 times a second alone adds {waking:.3f} "
          f"({100 * waking / base:+.0f} % of the unwatched card)")


def main():
    args = sys.argv[1:]
    against = take_against(args, __doc__)
    if against:
        against = os.path.abspath(against)
        if not any(os.path.exists(os.path.join(against, name))
                   for name in ("toprate", "libmorvik_vez01.so")):
            sys.exit(f"{against} holds neither toprate nor "
                     "libmorvik_vez01.so")
    if not args:
        sys.exit(__doc__)
    folder = args[0]
    rounds = int(args[1]) if len(args) > 1 else 3
    seconds = float(args[2]) if len(args) > 2 else 5.0
    builds = {"this build": None}
    if against:
        builds = {f"against {against}": against, "this build": None}
    results = {b: {case: [] for case in CASES} for b in builds}
    # The segments live in memory, as in the card's default folder: on a
    # disk the file system's writeback would be measured with them.
    memory = "/dev/shm" if os.path.isdir("/dev/shm") else None
    with tempfile.TemporaryDirectory(dir=memory) as segments, \
            tempfile.TemporaryDirectory() as scratch:
        for _ in range(rounds):
            for case in CASES:
                for build, library in builds.items():
                    if case == "impaired" and library:
                        continue
                    results[build][case].append(run_case(
                        folder, case, seconds, segments, scratch, library))
    load = os.getloadavg()
    print(f"ns of CPU per sample moved, {rounds} rounds of {seconds:g} s "
          f"(load {load[0]:.2f} {load[1]:.2f} {load[2]:.2f}):")
    for build in builds:
        report(f"{build}:", results[build])


if __name__ == "__main__":
    main()
