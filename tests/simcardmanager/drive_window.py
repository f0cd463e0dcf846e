#!/usr/bin/env python3
"""The administration window as a user meets it: the real simcardmanager
process on an X display, driven by the keyboard alone (xdotool), on a
configuration file with the user's comments.

drive_window.py BIN_FOLDER

Shows the settings page, adds a device, finds the settings page at it,
makes its input signal a constant while simcardadmin adds
another device to the same file, saves, and checks through the library in
other processes (simcardadmin show and check) that the device opens with
the new settings, that the comment is still there and that the concurrent
change was kept."""

import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import keys, typed, wait_for, xdotool  # noqa: E402

folder = sys.argv[1]
manager = os.path.join(folder, "simcardmanager")
admin = os.path.join(folder, "simcardadmin")
ORIGINAL = "# the lab's card\n[[device]] # scope\nname = \"SCOPE\"\ntype = \"MV-MF01\"\n"


def text_of(path):
    with open(path, encoding="utf-8") as file:
        return file.read()


def simcardadmin(*arguments):
    return subprocess.run([admin, *arguments], capture_output=True, text=True,
                          timeout=60, env=environment)


with tempfile.TemporaryDirectory() as home:
    config = os.path.join(home, "lab.toml")
    with open(config, "w", encoding="utf-8") as file:
        file.write(ORIGINAL)
    environment = dict(os.environ)
    environment.pop("MORVIK_VEZ01_CONFIG", None)
    environment["XDG_CONFIG_HOME"] = os.path.join(home, "config")
    environment["HOME"] = home
    # On the X display, whatever platform the test suite runs the others on.
    environment["QT_QPA_PLATFORM"] = "xcb"
    program = subprocess.Popen([manager, "--config", config], env=environment,
                               stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE)
    try:
        window = wait_for("the window is mapped", lambda: xdotool(
            "search", "--onlyvisible", "--pid", str(program.pid),
            "--name", "Správa simulované karty"))[0]
        xdotool("windowactivate", "--sync", window)

        # The settings page seen first, then the devices page: name, type
        # (the first, MV-MF01), Add.
        keys(window, "alt+s", "alt+z", "alt+n")
        typed(window, "BENCH")
        keys(window, "alt+p")
        wait_for("BENCH is registered in the file",
                 lambda: 'name = "BENCH"' in text_of(config))

        # Another process changes the file while the window is open.
        outside = simcardadmin("--config", config, "add", "OUTSIDE", "MV-CT24")
        if outside.returncode != 0:
            sys.exit("FAIL: simcardadmin add: " + outside.stderr)

        # Settings page: at the device just added, its signal source and
        # offset, Save.
        keys(window, "alt+s", "alt+g")
        typed(window, "st")  # "stálá hodnota": a constant
        keys(window, "Tab", "Tab")
        typed(window, "1234")
        keys(window, "alt+u")
        wait_for("the settings are saved",
                 lambda: "offset = 1234" in text_of(config))
    finally:
        program.terminate()
        program.wait(timeout=60)

    failures = []
    text = text_of(config)
    if not text.startswith(ORIGINAL.splitlines()[0] + "\n[[device]] # scope\n"):
        failures.append("the comments are gone:\n" + text)
    if 'name = "OUTSIDE"' not in text:
        failures.append("the concurrent simcardadmin change is lost:\n" + text)
    shown = simcardadmin("--config", config, "show", "BENCH")
    for line in ("input.kind = constant\n", "input.offset = 1234\n"):
        if line not in shown.stdout:
            failures.append(f"the library reads no {line.strip()}:\n"
                            + shown.stdout + shown.stderr)
    check = simcardadmin("check", config)
    if check.returncode != 0:
        failures.append("the devices do not open: " + check.stdout + check.stderr)
    for failure in failures:
        print("FAIL:", failure, file=sys.stderr)
    sys.exit(1 if failures else 0)
