#!/usr/bin/env python3
"""counters: starts counters 0 to 3 of the counter device, lets them count
for a while, latches and reads all of them at one instant, then sets them
to zero and reads them again. On the simulated card counter n counts
(n + 1) * 10 pulses per second unless its configuration says otherwise.

    python3 counters.py [SECONDS]          (default 1)
"""
import sys
import time

import morvik_vez01 as mv

COUNTERS = range(4)


def read_all(device, when):
    device.load_counter()  # every counter latched at one instant
    values = [device.get_counter(counter) for counter in COUNTERS]
    print(f"{when}: " + " ".join(str(value) for value in values))


def main():
    seconds = float(sys.argv[1]) if len(sys.argv) > 1 else 1.0
    with mv.Device("EXAM_COUNTER") as device:
        # Mark the counters, then start them all at one instant.
        for counter in COUNTERS:
            device.start_counter(counter)
        device.save_start_stop_counter()
        started = time.monotonic()
        time.sleep(seconds)
        print(f"counted for {time.monotonic() - started:.3f} s")
        read_all(device, "values")

        # Kept values are loaded into every counter at one instant.
        for counter in COUNTERS:
            device.set_counter(counter, 0, now=False)
        device.save_counter()
        read_all(device, "after zeroing")


if __name__ == "__main__":
    try:
        main()
    except mv.MvError as error:
        sys.exit(str(error))
