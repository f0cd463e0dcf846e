#!/usr/bin/env python3
"""Runs the Python examples (the C examples' programs in Python) through
the C examples' own checks: each runs as a command of the C example's name
in a scratch folder, with Debian's python3.

    check_python_examples.py EXAMPLES_FOLDER
"""
import os
import shutil
import subprocess
import sys
import tempfile

NAMES = ["open_device", "list_devices", "repeated_output", "continuous",
         "counters", "interrupts", "single_point", "digital_io",
         "polling_input", "counter_status", "block_averages"]


def main():
    examples = os.path.abspath(sys.argv[1])
    work = tempfile.mkdtemp(prefix="python-examples-")
    try:
        for name in NAMES:
            command = os.path.join(work, name)
            with open(command, "w", encoding="utf-8") as f:
                f.write(f'#!/bin/sh\nexec /usr/bin/python3 '
                        f'"{examples}/{name}.py" "$@"\n')
            os.chmod(command, 0o755)
        checks = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                              "check_c_examples.py")
        return subprocess.run([sys.executable, checks, work, ""]).returncode
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
