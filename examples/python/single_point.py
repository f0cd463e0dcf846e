#!/usr/bin/env python3
"""single_point: sets output channel 0 to a few levels and reads each back
on input channel 0 at once; then measures channel 2, which reads the
card's test signal.

    python3 single_point.py
"""
import sys

import morvik_vez01 as mv


def main():
    with mv.Device("EXAM_GENERATE") as device:
        for level in (0, 1024, 3000, 4095):
            device.set_ao(0, level)
            print(f"output {level}, input {device.get_single_acquisition(0)}")
        print(f"channel 2 measures {device.get_single_acquisition(2)}")


if __name__ == "__main__":
    try:
        main()
    except mv.MvError as error:
        sys.exit(str(error))
