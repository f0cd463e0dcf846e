#!/usr/bin/env python3
"""continuous: continuous output and input at once. Output channel 0 plays
an endless sine that the program keeps fed with refills; input channel 0
is acquired continuously and every block of samples reaches a callback,
which prints the block's average. On the simulated card input channel 0
reads output channel 0 back, so the averages show the sine's mean (about
2047.5).

    python3 continuous.py [SECONDS]        (default 3)
"""
import sys
import threading
import time

import numpy as np

import morvik_vez01 as mv

RATE = 10000     # samples per second, output and input
PERIOD = 100     # samples per period of the sine: 100 Hz
CHUNK = 5000     # samples per refill
QUEUED = 20000   # refill while fewer samples than this wait to be played
BLOCK = 2000     # samples per input block: five blocks a second


class Blocks:
    """The data callback: it runs on the library's own thread, once per
    block; the block is the card's memory until it returns."""

    def __init__(self):
        self.count = 0
        self.lock = threading.Lock()

    def __call__(self, block):
        with self.lock:
            self.count += 1
            number = self.count
        average = float(block.mean()) if len(block) else 0.0
        print(f"block {number}: {len(block)} samples, average {average:.2f}",
              flush=True)


def refill(device, phase):
    """Offers the card the next samples of the sine until it has QUEUED of
    them waiting; returns the position in the sine where the stream goes
    on."""
    queued = device.get_generating_status(mv.GeneratingStatus.BUFFER_LEVEL)
    while queued < QUEUED:
        positions = (phase + np.arange(CHUNK)) % PERIOD
        chunk = np.rint(2047.5 + 2047.5 * np.sin(2 * np.pi * positions
                                                 / PERIOD)).astype(np.uint32)
        accepted = device.set_buffer_data(chunk)
        phase = (phase + accepted) % PERIOD
        queued += accepted
        if accepted < CHUNK:
            break  # the card's memory is full
    return phase


def main():
    seconds = float(sys.argv[1]) if len(sys.argv) > 1 else 3.0
    with mv.Device("EXAM_GENERATE") as device:
        device.config_generating(0)
        device.config_timing_generating(RATE)
        device.config_generating_mode(2)  # a stream
        phase = refill(device, 0)
        device.start_generating()

        blocks = Blocks()
        device.config_acquisition(0)
        device.config_timing_acquisition(RATE)
        device.start_buffer_data_request(blocks, BLOCK, channels=1,
                                         sync=True)
        device.start_acquisition()
        print(f"output and input run at {RATE} samples/s for {seconds:g} s")

        # Refill ten times a second; the queue holds two seconds.
        for _ in range(int(seconds * 10)):
            time.sleep(0.1)
            phase = refill(device, phase)

        # After this returns, no callback runs any more.
        device.stop_buffer_data_request()
        device.stop_acquisition()
        device.stop_generating()
        print(f"stopped after {blocks.count} blocks")


if __name__ == "__main__":
    try:
        main()
    except mv.MvError as error:
        sys.exit(str(error))
