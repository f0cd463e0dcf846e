#!/usr/bin/env python3
"""The windows' icons as the window manager and the task bar get them.

check_window_icons.py FOLDER PROGRAM...

Runs under an X server (xvfb-run). Starts each program of FOLDER, waits
for its window and reads the window's _NET_WM_ICON: every window must
have one, in the 48 and 128 pixel sizes the program has built in, and no
two programs may share an icon (counterdemo and irqdemo are told apart in
a task bar by it)."""

import hashlib
import os
import subprocess
import sys
import tempfile
import time


def window_of(pid, seconds=30):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid",
                                str(pid)], capture_output=True, text=True)
        if found.stdout.split():
            return found.stdout.split()[0]
        time.sleep(0.3)
    return None


def icon_sizes(window):
    """(width, height) of each picture in the window's _NET_WM_ICON, and a
    digest of the whole property; None without one."""
    shown = subprocess.run(["xprop", "-id", window, "-notype", "32c",
                            "_NET_WM_ICON"], capture_output=True, text=True)
    _, _, values = shown.stdout.partition("=")
    numbers = [int(v) for v in values.replace(",", " ").split()
               if v.strip().lstrip("-").isdigit()]
    if not numbers:
        return None, None
    sizes = []
    at = 0
    while at + 2 <= len(numbers):
        width, height = numbers[at], numbers[at + 1]
        sizes.append((width, height))
        at += 2 + width * height
    return sizes, hashlib.sha256(values.encode()).hexdigest()


folder, programs = sys.argv[1], sys.argv[2:]
failures = []
digests = {}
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
            time.sleep(0.5)
            sizes, digest = icon_sizes(window)
            print(f"{program}: _NET_WM_ICON {sizes}")
            if not sizes:
                failures.append(f"{program}: its window sets no icon")
                continue
            for size in ((48, 48), (128, 128)):
                if size not in sizes:
                    failures.append(f"{program}: no {size[0]} pixel icon")
            if digest in digests:
                failures.append(f"{program}: the same icon as {digests[digest]}")
            digests[digest] = program
        finally:
            process.terminate()
            process.wait(timeout=30)
for failure in failures:
    print("FAIL:", failure)
sys.exit(1 if failures else 0)
