#!/usr/bin/env python3
"""check_keyboard.py [--with PROGRAM] --tab NAME,NAME,... [--key KEYS=NAME]...
                     PROGRAM [ARGUMENT...]

The keyboard alone, as a user without a mouse meets the window: real key
events (xdotool) on the program's window under a window manager (run it
under run_on_bus), the control with the focus read over the accessibility
bus after each key.

--tab: the controls that Tab visits, in order, starting from the one that
has the focus when the window opens; Tab must go round them and come back
to the first, and Shift+Tab the same way backwards, with no control
keeping the focus (a table that takes Tab for its cells).
--key KEYS=NAME: pressing KEYS (xdotool's names, alt+z) puts the focus on
the control NAME (a mnemonic).
--with PROGRAM starts another program first, on the same card folder."""

import argparse
import subprocess
import sys
import time

import atspi_harness


def xdotool(*arguments):
    done = subprocess.run(["xdotool", *arguments], capture_output=True,
                          text=True, timeout=30)
    return done.stdout.split()


parser = argparse.ArgumentParser()
parser.add_argument("--tab", required=True)
parser.add_argument("--key", action="append", default=[])
parser.add_argument("--with", dest="watched")
parser.add_argument("command", nargs=argparse.REMAINDER)
arguments = parser.parse_args()
order = arguments.tab.split(",")

failures = []
with atspi_harness.session(arguments.command, arguments.watched) as program:
    window = program.window()
    x_window = atspi_harness.wait_for("the window on the X display",
                                      lambda: xdotool(
                                          "search", "--onlyvisible",
                                          "--pid",
                                          str(program.process.pid)))[0]
    xdotool("windowactivate", "--sync", x_window)

    def key(keys):
        xdotool("key", "--clearmodifiers", keys)
        time.sleep(0.4)
        return atspi_harness.focused(window)

    start = atspi_harness.wait_for(
        "a control with the focus",
        lambda: [atspi_harness.focused(window)]
        if atspi_harness.focused(window) is not None else None)[0]
    if start != order[0]:
        failures.append(f"the window opens with the focus on {start!r}, "
                        f"not {order[0]!r}")
    for direction, keys, expected in (
            ("Tab", "Tab", order[1:] + order[:1]),
            ("Shift+Tab", "shift+Tab", order[-1::-1])):
        visited = [key(keys) for _ in expected]
        print(f"{direction}: {' -> '.join(map(str, visited))}")
        if visited != expected:
            failures.append(f"{direction} visits {visited}, not {expected}")
    for each in arguments.key:
        keys, _, name = each.partition("=")
        reached = key(keys)
        print(f"{keys}: {reached}")
        if reached != name:
            failures.append(f"{keys} puts the focus on {reached!r}, "
                            f"not {name!r}")
for failure in failures:
    print("FAIL:", failure)
sys.exit(1 if failures else 0)
