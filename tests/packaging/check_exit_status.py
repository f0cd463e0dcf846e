#!/usr/bin/env python3
"""Starts the device programs where their device is not registered, closes
their error boxes with the keyboard as a user would, and checks that each
ends with a non-zero exit status.

    check_exit_status.py FOLDER PROGRAM...

Runs under an X server (xvfb-run); FOLDER holds the built programs.
"""
import atexit
import os
import shutil
import subprocess
import sys
import tempfile
import time

folder, programs = sys.argv[1], sys.argv[2:]
work = tempfile.mkdtemp(prefix="exit-status-")
atexit.register(shutil.rmtree, work, ignore_errors=True)
config = os.path.join(work, "card.toml")
with open(config, "w", encoding="utf-8") as f:
    f.write("[card]\nbuiltin_devices = 0\n")
environment = dict(os.environ, MORVIK_VEZ01_CONFIG=config,
                   MORVIK_VEZ01_JOURNAL="", QT_QPA_PLATFORM="xcb",
                   XDG_CONFIG_HOME=os.path.join(work, "none"))
failures = []


def windows(pid):
    done = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                          capture_output=True, text=True, timeout=30)
    return done.stdout.split()


for name in programs:
    program = subprocess.Popen([os.path.join(folder, name)], env=environment,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    boxes = 0
    deadline = time.monotonic() + 120
    while program.poll() is None and time.monotonic() < deadline:
        for window in windows(program.pid):
            # The box on top takes the key; the program's own window, if
            # shown, ignores Return.
            subprocess.run(["xdotool", "windowfocus", "--sync", window],
                           capture_output=True, timeout=30)
            subprocess.run(["xdotool", "key", "--clearmodifiers", "Return"],
                           capture_output=True, timeout=30)
            boxes += 1
        time.sleep(0.5)
    if program.poll() is None:
        program.kill()
        program.wait()
        failures.append(f"{name}: still running after {boxes} key presses")
    elif program.returncode == 0 or program.returncode < 0:
        failures.append(f"{name}: exit status {program.returncode}")
    else:
        print(f"{name}: exit status {program.returncode}")

for failure in failures:
    print("FAIL:", failure, file=sys.stderr)
sys.exit(1 if failures else 0)
