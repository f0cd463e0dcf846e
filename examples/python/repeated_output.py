#!/usr/bin/env python3
"""repeated_output: plays a sine table in a loop on analog output channel
0. The table is handed to the card, the program waits until the card has
taken all of it into its memory, starts the output, lets it play for a few
seconds and stops it.

    python3 repeated_output.py [SECONDS]   (default 2)
"""
import sys
import time

import numpy as np

import morvik_vez01 as mv

TABLE, RATE = 4096, 1000


def main():
    seconds = float(sys.argv[1]) if len(sys.argv) > 1 else 2.0
    # One period, codes 0..4095.
    phase = 2 * np.pi * np.arange(TABLE) / TABLE
    table = np.rint(2047.5 + 2047.5 * np.sin(phase)).astype(np.uint32)
    with mv.Device("EXAM_GENERATE") as device:
        device.config_generating(0)
        rate = device.config_timing_generating(RATE)
        device.config_generating_mode(2, repeat=True)
        accepted = device.set_buffer_data(table)
        print(f"handed over {accepted} of {TABLE} samples")
        # The samples travel into the card's memory; wait (at most 10 s)
        # until all of them are there before starting.
        deadline = time.monotonic() + 10
        taken = device.get_generating_status(mv.GeneratingStatus.TAKEN)
        while taken < accepted and time.monotonic() < deadline:
            time.sleep(0.01)
            taken = device.get_generating_status(mv.GeneratingStatus.TAKEN)
        if taken < accepted:
            sys.exit(f"the card took only {taken} samples within 10 s")
        print(f"the card took {taken} samples")
        device.start_generating()
        print(f"playing the table in a loop at {rate:g} samples/s for "
              f"{seconds:g} s")
        time.sleep(seconds)
        played = device.get_generating_status(mv.GeneratingStatus.PLAYED)
        device.stop_generating()
        print(f"stopped after {played} samples ({played / TABLE:.1f} times "
              "the table)")


if __name__ == "__main__":
    try:
        main()
    except mv.MvError as error:
        sys.exit(str(error))
