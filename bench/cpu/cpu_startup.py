#!/usr/bin/env python3
"""CPU that each program needs from its start to a shown window, and its
resident memory by then (the peak), beside a bare Qt window with one
button, measured side by side on a virtual X server: the four example
programs, the monitor and the administration window.

Each run starts the executable, waits until its window is mapped (xdotool),
lets it settle for a moment, ends it and reads the CPU time (user + system,
all threads) that the kernel accounted to it. The programs run in turns so
that a busy machine weighs on all of them alike. The server must not reset
when its last client goes (-noreset), or a program that connects during the
reset gets no display.

    xvfb-run -a -s '-screen 0 1280x1024x24 -noreset' \
        bench/cpu/cpu_startup.py build/default/bin [runs] [--against DIR]

With --against, the programs of an earlier build's folder of executables
run in the same turns, so that a change is compared side by side under
the same load; their bare window is the one of the folder measured.
"""
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import time

PROGRAMS = ["bare_window", "gendemo", "counterdemo", "irqdemo", "infodemo",
            "simcardmonitor", "simcardmanager"]
SETTLE_S = 0.3
TIMEOUT_S = 30


def mapped(pid):
    found = subprocess.run(
        ["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return found.returncode == 0 and found.stdout.strip() != b""


def cpu_to_window(executable, env):
    return cpu_and_memory_to_window(executable, env)[0]


def cpu_and_memory_to_window(executable, env):
    """CPU milliseconds to the shown window and the peak resident MiB."""
    with tempfile.TemporaryFile() as errors:
        process = subprocess.Popen([executable], env=env,
                                   stdout=subprocess.DEVNULL, stderr=errors)
        deadline = time.monotonic() + TIMEOUT_S
        while not mapped(process.pid):
            ended = process.poll()
            if ended is not None or time.monotonic() > deadline:
                if ended is None:
                    process.kill()
                    process.wait()
                errors.seek(0)
                said = errors.read().decode(errors="replace")[-2000:]
                how = (f"ended with {ended}" if ended is not None
                       else f"no window after {TIMEOUT_S} s")
                raise RuntimeError(f"{executable}: {how}\n{said}")
            time.sleep(0.02)
        return measured(process)


def measured(process):
    """Lets the shown program settle, ends it and returns the CPU
    milliseconds that the kernel accounted to it and its peak resident
    memory in MiB."""
    time.sleep(SETTLE_S)
    os.kill(process.pid, signal.SIGKILL)
    _, _, usage = os.wait4(process.pid, 0)
    process.returncode = -signal.SIGKILL
    return (usage.ru_utime + usage.ru_stime) * 1000, usage.ru_maxrss / 1024


def report(title, cpu, bare, memory, bare_memory):
    print(title)
    print(f"{'program':<15} {'median ms':>10} {'mean ms':>10} {'ratio':>6}"
          f" {'RSS MiB':>8} {'ratio':>6}")
    for name, times in cpu.items():
        median = statistics.median(times)
        rss = statistics.median(memory[name])
        print(f"{name:<15} {median:10.1f} {statistics.mean(times):10.1f}"
              f" {median / bare:6.2f} {rss:8.1f} {rss / bare_memory:6.2f}")


def take_against(args, usage):
    """Removes "--against DIR" from args and returns DIR (None without it);
    exits with the usage when DIR is missing."""
    if "--against" not in args:
        return None
    at = args.index("--against")
    if at + 1 >= len(args):
        sys.exit(usage)
    against = args[at + 1]
    del args[at:at + 2]
    return against


def main():
    args = sys.argv[1:]
    against = take_against(args, __doc__)
    if not args:
        sys.exit(__doc__)
    bindir = args[0]
    runs = int(args[1]) if len(args) > 1 else 15
    folders = {bindir: PROGRAMS}
    if against:
        folders[against] = PROGRAMS[1:]
    with tempfile.TemporaryDirectory() as config_home, \
            tempfile.TemporaryDirectory() as segments:
        # The monitor watches only this run's (no) programs: the user's
        # other programs of the card, running meanwhile, would give it
        # traces to draw and weigh on its figure.
        env = dict(os.environ, XDG_CONFIG_HOME=config_home,
                   MORVIK_VEZ01_CONFIG="", MORVIK_VEZ01_JOURNAL="",
                   MORVIK_VEZ01_MONITOR_DIR=segments)
        env.pop("QT_QPA_PLATFORM", None)
        cpu = {folder: {name: [] for name in names}
               for folder, names in folders.items()}
        memory = {folder: {name: [] for name in names}
                  for folder, names in folders.items()}
        for _ in range(runs):
            for name in PROGRAMS:
                for folder, names in folders.items():
                    if name in names:
                        ms, mib = cpu_and_memory_to_window(
                            os.path.join(folder, name), env)
                        cpu[folder][name].append(ms)
                        memory[folder][name].append(mib)
    bare = statistics.median(cpu[bindir]["bare_window"])
    bare_memory = statistics.median(memory[bindir]["bare_window"])
    for folder in folders:
        report(folder, cpu[folder], bare, memory[folder], bare_memory)


if __name__ == "__main__":
    main()
