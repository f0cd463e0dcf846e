#!/usr/bin/env python3
"""Runs the C examples against the simulated card and checks what they print.

    check_c_examples.py FOLDER [PREFIX]

FOLDER holds the built examples, named PREFIX + the example's name (PREFIX
is "example_" in the build tree), or commands of those names that run the
Python examples (check_python_examples.py). The card runs with its own configuration
(counter rates of 1000 to 4000 pulses per second); no user file is read.
"""
import atexit
import os
import re
import shutil
import subprocess
import sys
import tempfile

folder = sys.argv[1]
prefix = sys.argv[2] if len(sys.argv) > 2 else "example_"
failures = []


def run(name, *args, expect=0):
    program = os.path.join(folder, prefix + name)
    done = subprocess.run([program, *args], capture_output=True, text=True,
                          timeout=60, env=environment)
    if done.returncode != expect:
        failures.append(f"{name} {' '.join(args)}: exit {done.returncode}, "
                        f"expected {expect}\n{done.stdout}{done.stderr}")
    return done


def expect(condition, what, output):
    if not condition:
        failures.append(f"{what}\n--- output ---\n{output}")


def numbers(pattern, text):
    return [float(x) for x in re.findall(pattern, text, re.M)]


work = tempfile.mkdtemp(prefix="c-examples-")
atexit.register(shutil.rmtree, work, ignore_errors=True)
config = os.path.join(work, "card.toml")
with open(config, "w", encoding="utf-8") as f:
    f.write('[[device]]\nname = "EXAM_COUNTER"\ntype = "MV-CT24"\n'
            'counter_rates = [1000, 2000, 3000, 4000]\n')
environment = dict(os.environ, MORVIK_VEZ01_CONFIG=config,
                   MORVIK_VEZ01_JOURNAL="", LC_ALL="C.UTF-8",
                   XDG_CONFIG_HOME=os.path.join(work, "none"))

# Opening by name, and the library's own text when the name is unknown.
out = run("open_device").stdout
expect(re.search(r"^opened EXAM_GENERATE: handle \d+$", out, re.M)
       and "closed EXAM_GENERATE" in out, "open_device: open and close", out)
bad = run("open_device", "NO_SUCH_DEVICE", expect=1)
expect(re.search(r"Mv_Init_Driver failed with code [1-9]\d*: .+: .+", bad.stderr)
       and bad.stdout == "", "open_device: a refused name", bad.stderr)

# Types with parameters, and the registered names.
out = run("list_devices", "3").stdout
expect(re.search(r"^type MV-MF01\n(  +\d+ .+=.*\n){3}type MV-CT24\n(  +\d+ .+=.*\n){3}", out, re.M)
       and "device EXAM_GENERATE" in out and "device EXAM_COUNTER" in out,
       "list_devices: types with three parameters each, and both devices", out)

# The table, taken whole, then played at 1000 samples/s for a second.
out = run("repeated_output", "1").stdout
played = numbers(r"^stopped after (\d+) samples", out)
expect("the card took 4096 samples" in out and played and played[0] >= 900,
       "repeated_output: the whole table taken, then about 1000 samples a second",
       out)

# Refilled output read back on the input: block averages at the sine's mean.
out = run("continuous", "2").stdout
averages = numbers(r"^block \d+: 2000 samples, average ([\d.]+)$", out)
total = numbers(r"^stopped after (\d+) blocks$", out)
expect(len(averages) >= 5 and total and total[0] == len(averages)
       and all(abs(a - 2047.5) < 2 for a in averages),
       "continuous: five blocks a second, each averaging about 2047.5", out)

# Counters latched at one instant: counter n has counted (n + 1) times as
# many pulses as counter 0, for as long as the program waited.
out = run("counters", "1").stdout
values = [int(x) for x in re.search(r"^values: (.*)$", out, re.M).group(1).split()] \
    if re.search(r"^values: ", out, re.M) else []
waited = numbers(r"^counted for ([\d.]+) s$", out)
zeroed = re.search(r"^after zeroing: (.*)$", out, re.M)
expect(len(values) == 4 and waited and 900 <= values[0] / waited[0] <= 1500
       and all(abs(values[n] - (n + 1) * values[0]) <= n + 1 for n in range(4))
       and zeroed and all(int(v) < 1000 for v in zeroed.group(1).split()),
       "counters: values grow at 1000, 2000, 3000, 4000 per second; zeroed", out)

# Timer interrupts at 20 Hz, and comparator 0 of counter 0 once.
out = run("interrupts", "20", "20").stdout
lines = re.findall(r"^(\d+)\|([01])\|([01])\|((?:\[\d/\d\])*)$", out, re.M)
summary = re.search(r"^20 interrupts, (\d+) from the timer, in ([\d.]+) s$", out, re.M)
timer = [line for line in lines if line[1] == "1"]
comparator = [line for line in lines if line[2] == "1"]
expect(len(lines) == 20 and [int(l[0]) for l in lines] == list(range(20))
       and summary and int(summary.group(1)) == len(timer)
       and len(timer) >= 18 and abs(len(timer) / float(summary.group(2)) - 20) < 4
       and len(comparator) == 1 and comparator[0][3] == "[0/0]",
       "interrupts: numbered lines, the timer at 20 Hz, comparator 0 of counter 0", out)

# Output levels read back on input channel 0 at once.
out = run("single_point").stdout
pairs = re.findall(r"^output (\d+), input (\d+)$", out, re.M)
expect(len(pairs) == 4 and all(a == b for a, b in pairs)
       and re.search(r"^channel 2 measures \d+$", out, re.M),
       "single_point: each level read back, channel 2 measured", out)

# A walking bit on port 0 read on port 1 through the default wiring.
out = run("digital_io").stdout
pairs = re.findall(r"^port 0 drives (0x..), port 1 reads (0x..)$", out, re.M)
expect(len(pairs) == 8 and all(a == b for a, b in pairs)
       and "writing input port 1: code 30" in out,
       "digital_io: every bit read back, the input port refuses writes", out)

# Polls every 10 ms at 10000 samples/s take about 100 samples each, all of
# the held level.
out = run("polling_input", "20").stdout
taken = numbers(r"^poll \d+: (\d+) samples, last 3000$", out)
total = numbers(r"^(\d+) samples in 20 polls$", out)
expect(re.match(r"state: running( data)?\n", out) and len(taken) >= 10
       and total and total[0] == sum(taken) and total[0] >= 1500
       and re.search(r"^state:( data)?$", out, re.M),
       "polling_input: about 100 samples a poll, all 3000; state words", out)

# Status bits after 1.2 s at 1000 pulses/s in the range 0..999, then the
# scan of counters 0 and 1 (1000 and 2000 pulses/s) at 10 Hz.
out = run("counter_status").stdout
ticks = re.findall(r"^tick (\d+): counter 0 = (\d+), counter 1 = (\d+)$", out, re.M)
expect("status: running\nstatus: running wrapped comparator0 comparator1\n"
       in out
       and len(ticks) >= 4
       and all(int(ticks[i + 1][2]) - int(ticks[i][2]) == 200
               for i in range(len(ticks) - 1)),
       "counter_status: status bits, then counter 1 grows 200 a tick", out)

# Blocks of 200 samples of the test signal (a sine about 2048), five a
# second; then the user's own test of the program, on a scripted card.
out = run("block_averages", "1").stdout
averages = numbers(r"^block \d+: average ([\d.]+)$", out)
expect(len(averages) >= 3 and all(abs(a - 2048) < 5 for a in averages)
       and re.search(rf"^{len(averages)} blocks$", out, re.M),
       "block_averages: five blocks a second, each about 2048", out)
# (The Python examples' test of it is a pytest file, run on its own.)
if os.path.exists(os.path.join(folder, prefix + "test_block_averages")):
    out = run("test_block_averages").stdout
    expect(out == "PASS ten simulated minutes\nPASS an overrun is reported\n",
           "test_block_averages: both tests pass", out)

for failure in failures:
    print("FAIL:", failure, file=sys.stderr)
print(f"C examples: {'all checks passed' if not failures else f'{len(failures)} failed'}")
sys.exit(1 if failures else 0)
