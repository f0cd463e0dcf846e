#!/usr/bin/env python3
"""digital_io: makes port 0 an output and writes a walking bit to it; port
1, an input, reads port 0 through the simulated card's default wiring
(each port reads its partner: 0 and 1, 2 and 3). A device's `dio` table in
the configuration file wires the inputs otherwise.

    python3 digital_io.py
"""
import sys

import morvik_vez01 as mv


def main():
    with mv.Device("EXAM_GENERATE") as device:
        device.config_dio(0, mv.Direction.OUTPUT)
        device.config_dio(1, mv.Direction.INPUT)
        for bit in range(8):
            device.set_do(0, 1 << bit)
            print(f"port 0 drives 0x{1 << bit:02X}, port 1 reads "
                  f"0x{device.get_di(1):02X}")
        # Writing to an input port is refused with its own code.
        try:
            device.set_do(1, 1)
        except mv.MvError as error:
            print(f"writing input port 1: code {error.code}")


if __name__ == "__main__":
    try:
        main()
    except mv.MvError as error:
        sys.exit(str(error))
