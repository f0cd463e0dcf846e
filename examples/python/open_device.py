#!/usr/bin/env python3
"""open_device: opens a device of the morvik_vez01 card by its registered
name and closes it again. When the library refuses, the program prints the
library's own caption and text for the error code.

    python3 open_device.py [DEVICE]        (default EXAM_GENERATE)

Try a name that is not registered: python3 open_device.py NO_SUCH_DEVICE
"""
import sys

import morvik_vez01 as mv


def main():
    name = sys.argv[1] if len(sys.argv) > 1 else "EXAM_GENERATE"
    with mv.Device(name) as device:
        print(f"opened {name}: handle {device.handle}")
    print(f"closed {name}")


if __name__ == "__main__":
    try:
        main()
    except mv.MvError as error:
        sys.exit(str(error))  # to stderr, with status 1
