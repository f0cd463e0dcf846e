#!/usr/bin/env python3
"""check_window.py [--dump] [--name WINDOW] [--expect ROLE=COUNT]...
                [--with PROGRAM] [--press NAME]... [--read NAME]
                PROGRAM [ARGUMENT...]

Starts PROGRAM on the accessibility bus (under run_on_bus), walks its window
and fails with a line for every fault a screen-reader user meets there (see
atspi_harness). Prints the window's counts: controls / with no name / with
a name that is not meaningful. --dump prints the whole tree.

--with PROGRAM starts another program first, on the same card folder (the
program the monitor is to watch), and ends it afterwards.

--press NAME does the first action of the control of that name (checks a
check box, presses a button), in the order given, before the walk; --read
NAME then waits until the object of that name shows some text and fails
unless its text interface (a drawing: its description) reads it."""

import argparse
import sys
import time
import os

import atspi_harness

parser = argparse.ArgumentParser()
parser.add_argument("--dump", action="store_true")
parser.add_argument("--name")
parser.add_argument("--expect", action="append", default=[])
parser.add_argument("--press", action="append", default=[])
parser.add_argument("--read")
parser.add_argument("--with", dest="watched")
parser.add_argument("command", nargs=argparse.REMAINDER)
arguments = parser.parse_args()

expect = {}
for each in arguments.expect:
    role, _, count = each.rpartition("=")
    expect[role] = int(count)

with atspi_harness.session(arguments.command, arguments.watched) as program:
    window = program.window(arguments.name)
    for name in arguments.press:
        atspi_harness.press(window, name)
        # What the press shows reaches the bus with the next events.
        time.sleep(1)
    if arguments.read:
        shown = atspi_harness.wait_for(
            f"text in {arguments.read!r}",
            lambda: atspi_harness.shown_text(
                atspi_harness.find(window, arguments.read)))
        print(f"{arguments.read}: {shown.splitlines()[0]!r} ...")
    if arguments.dump:
        print("\n".join(atspi_harness.dump(window)))
    controls, unnamed, unclear = atspi_harness.counts(window)
    print(f"{os.path.basename(arguments.command[0])}: {controls} controls"
          f" / {unnamed} with no name / {unclear} not meaningful")
    faults = atspi_harness.problems(window, expect)
for fault in faults:
    print("FAIL:", fault)
sys.exit(1 if faults else 0)
