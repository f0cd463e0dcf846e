#!/usr/bin/env python3
"""What the Python package costs, on the real clock without a journal, as
a program pays it, and how long a pytest test of ten simulated minutes
takes under the virtual clock.

    bench_package.py [--c BENCH_WHOLECARD] [--rounds N]

- polling: input at 500,000 samples/s read every 10 ms into a NumPy array
  for 2 s per round; the process's CPU (the card's thread included) over
  the wall time, in percent of one core. With --c, the same loop in C
  (bench_wholecard's BM_PollingInput500k) and the ratio of the two.
- callback: a data callback at 500,000 samples/s in blocks of 1,000 for
  5 s per round: blocks delivered of those due, and the process's CPU.
- virtual minutes: a pytest test acquiring ten simulated minutes at 10,000
  samples/s with a callback (6,000 blocks of 1,000), its call's wall time
  and the whole pytest run's.

The library is the one MORVIK_VEZ01_LIBRARY names, else what the package
finds; the package is the one the interpreter imports.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import textwrap
import time

import numpy as np

import morvik_vez01 as mv
from morvik_vez01 import sim

NO_JOURNAL = "[card]\nmemory_journal = 0\n"


def cpu_and_wall(function):
    cpu, wall = time.process_time(), time.monotonic()
    result = function()
    return time.process_time() - cpu, time.monotonic() - wall, result


def polling_round(device):
    out = np.empty(1 << 16, dtype=np.uint32)

    def poll():
        taken = 0
        start = time.monotonic()
        device.start_acquisition()
        for poll_number in range(200):
            pause = start + 0.010 * (poll_number + 1) - time.monotonic()
            if pause > 0:
                time.sleep(pause)
            taken += len(device.get_buffer_data(out))
        device.stop_acquisition()
        return taken

    return cpu_and_wall(poll)


def bench_polling(rounds):
    sim.reset(NO_JOURNAL)
    sim.use_real_clock(1.0)
    with mv.Device("EXAM_GENERATE") as device:
        device.config_acquisition(0)
        device.config_timing_acquisition(500000)
        cpu = wall = taken = 0.0
        for _ in range(rounds):
            c, w, t = polling_round(device)
            cpu, wall, taken = cpu + c, wall + w, taken + t
    return 100 * cpu / wall, taken / wall


def bench_callback(rounds, seconds=5.0):
    sim.reset(NO_JOURNAL)
    sim.use_real_clock(1.0)
    blocks, cpu, wall = 0, 0.0, 0.0
    with mv.Device("EXAM_GENERATE") as device:
        device.config_acquisition(0)
        device.config_timing_acquisition(500000)
        for _ in range(rounds):
            counted = []

            def stream():
                device.start_buffer_data_request(
                    lambda block: counted.append(len(block)), 1000)
                device.start_acquisition()
                time.sleep(seconds)
                device.stop_acquisition()
                device.stop_buffer_data_request()

            c, w, _ = cpu_and_wall(stream)
            cpu, wall, blocks = cpu + c, wall + w, blocks + len(counted)
            assert set(counted) <= {1000}
    due = rounds * seconds * 500
    return blocks, due, 100 * cpu / wall


VIRTUAL_TEST = '''
    def test_ten_simulated_minutes(simcard):
        device = simcard.open("EXAM_GENERATE")
        sums = []
        device.config_acquisition(2)
        device.config_timing_acquisition(10000)
        device.start_buffer_data_request(lambda b: sums.append(int(b.sum())),
                                         1000)
        device.start_acquisition()
        simcard.advance_s(600)
        device.stop_buffer_data_request()
        assert len(sums) == 6000
'''


def bench_virtual_minutes():
    with tempfile.TemporaryDirectory() as folder:
        test = os.path.join(folder, "test_minutes.py")
        with open(test, "w", encoding="utf-8") as f:
            f.write(textwrap.dedent(VIRTUAL_TEST))
        named = os.environ.get("PYTEST_DISABLE_PLUGIN_AUTOLOAD") or \
            not _installed()
        plugin = ["-p", "morvik_vez01.pytest_plugin"] if named else []
        start = time.monotonic()
        run = subprocess.run(
            [sys.executable, "-m", "pytest", "-q", "-p", "no:cacheprovider",
             "--durations=0", "--durations-min=0", *plugin, test],
            capture_output=True, text=True, cwd=folder)
        whole = time.monotonic() - start
    if run.returncode != 0:
        sys.exit(run.stdout + run.stderr)
    call = re.search(r"^([\d.]+)s call ", run.stdout, re.M)
    return float(call.group(1)) if call else float("nan"), whole


def _installed():
    import importlib.metadata
    return any(e.value == "morvik_vez01.pytest_plugin"
               for e in importlib.metadata.entry_points(group="pytest11"))


def c_polling(program):
    run = subprocess.run([program, "--benchmark_filter=BM_PollingInput500k"],
                         capture_output=True, text=True, check=True)
    found = re.search(r"cpu_percent=([\d.]+)", run.stdout)
    return float(found.group(1)) if found else float("nan")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--c", help="bench_wholecard, for the C figure")
    parser.add_argument("--rounds", type=int, default=3)
    options = parser.parse_args()
    cpu, rate = bench_polling(options.rounds)
    print(f"polling 500k/s, 10 ms polls: {cpu:.1f} % of a core, "
          f"{rate:,.0f} samples/s taken")
    if options.c:
        c_cpu = c_polling(options.c)
        print(f"  the same loop in C: {c_cpu:.1f} % of a core; "
              f"Python / C = {cpu / c_cpu:.2f}")
    blocks, due, cpu = bench_callback(options.rounds)
    print(f"callback 500k/s, blocks of 1000: {blocks} of {due:.0f} blocks, "
          f"{cpu:.1f} % of a core")
    call, whole = bench_virtual_minutes()
    print(f"pytest, ten simulated minutes at 10k/s with a callback: "
          f"{call:.3f} s the test's call, {whole:.3f} s the whole run")


if __name__ == "__main__":
    main()
