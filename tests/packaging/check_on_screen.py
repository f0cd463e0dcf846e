#!/usr/bin/env python3
"""Every window opens wholly on a small screen.

check_on_screen.py FOLDER PROGRAM...

Runs under an X server with a window manager (run_on_bus, whose screen
RUN_ON_BUS_SCREEN sets), the programs at the scale QT_SCALE_FACTOR gives.
Starts each program of FOLDER and fails unless its window, with the frame
the window manager gave it (_NET_FRAME_EXTENTS), lies on the screen."""

import os
import subprocess
import sys
import tempfile
import time


def xdotool(*arguments):
    return subprocess.run(["xdotool", *arguments], capture_output=True,
                          text=True, timeout=30).stdout


def window_of(pid, seconds=60):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        found = xdotool("search", "--onlyvisible", "--pid", str(pid)).split()
        if found:
            return found[0]
        time.sleep(0.3)
    return None


def frame_extents(window, seconds=10):
    """left, right, top, bottom of the frame, once the manager has set it."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        shown = subprocess.run(["xprop", "-id", window, "_NET_FRAME_EXTENTS"],
                               capture_output=True, text=True).stdout
        if "=" in shown:
            return [int(v) for v in shown.split("=")[1].split(",")]
        time.sleep(0.2)
    return [0, 0, 0, 0]


def geometry(window):
    values = {}
    for line in xdotool("getwindowgeometry", "--shell", window).splitlines():
        key, _, value = line.partition("=")
        values[key] = int(value)
    return values


folder, programs = sys.argv[1], sys.argv[2:]
width, height = (int(v) for v in xdotool("getdisplaygeometry").split())
failures = []
with tempfile.TemporaryDirectory() as home:
    environment = dict(os.environ, QT_QPA_PLATFORM="xcb", HOME=home,
                       XDG_CONFIG_HOME=os.path.join(home, "config"),
                       MORVIK_VEZ01_MONITOR_DIR=home)
    for program in programs:
        process = subprocess.Popen([os.path.join(folder, program)],
                                   env=environment, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        try:
            window = window_of(process.pid)
            if window is None:
                failures.append(f"{program}: no window")
                continue
            left, right, top, bottom = frame_extents(window)
            # The place once the window manager has settled it (a loaded
            # machine may take a while).
            place, settled = geometry(window), None
            while settled != place:
                time.sleep(0.5)
                settled, place = place, geometry(window)
            frame = (place["X"] - left, place["Y"] - top,
                     place["X"] + place["WIDTH"] + right,
                     place["Y"] + place["HEIGHT"] + bottom)
            print(f"{program}: frame {frame[0]},{frame[1]} to "
                  f"{frame[2]},{frame[3]} on {width}x{height}")
            if frame[0] < 0 or frame[1] < 0 or frame[2] > width or \
                    frame[3] > height:
                failures.append(f"{program}: the window reaches off the "
                                f"screen ({frame} on {width}x{height})")
        finally:
            process.terminate()
            process.wait(timeout=30)
for failure in failures:
    print("FAIL:", failure)
sys.exit(1 if failures else 0)
