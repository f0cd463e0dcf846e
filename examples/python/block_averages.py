#!/usr/bin/env python3
"""block_averages: a small program of the kind a user writes for the card,
with a test of its own (test_block_averages.py). It acquires input channel
2 at 1000 samples per second, takes the samples by polling ten times a
second, and prints the average of every block of 200 samples. When the
card reports a failure, it says so and ends with status 1.

    python3 block_averages.py [SECONDS]    (default 3)
"""
import sys
import time

import numpy as np

import morvik_vez01 as mv


class BlockAverager:
    """Acquires one channel of an open multifunction device in blocks of
    block_length samples and prints each block's average."""

    def __init__(self, device, channel, rate, block_length, out=sys.stdout):
        self.device = device
        self.block_length = block_length
        self.out = out
        self.pending = np.zeros(0, dtype=np.uint32)
        self.buffer = np.empty(4096, dtype=np.uint32)
        self.blocks = 0
        self.last_average = 0.0
        device.config_acquisition(channel)
        device.config_timing_acquisition(rate)
        device.start_acquisition()

    def poll(self):
        """Takes every waiting sample and prints each block it completes
        ("block 3: average 2047.5"); MvError when the card refuses."""
        while True:
            taken = self.device.get_buffer_data(self.buffer)
            self.pending = np.concatenate([self.pending, taken])
            while len(self.pending) >= self.block_length:
                block = self.pending[:self.block_length]
                self.pending = self.pending[self.block_length:]
                self.blocks += 1
                self.last_average = float(block.mean())
                print(f"block {self.blocks}: average "
                      f"{self.last_average:.1f}", file=self.out)
            if len(taken) < len(self.buffer):
                return

    def stop(self):
        self.device.stop_acquisition()


def main():
    seconds = int(sys.argv[1]) if len(sys.argv) > 1 else 3
    try:
        with mv.Device("EXAM_GENERATE") as device:
            averager = BlockAverager(device, 2, 1000.0, 200)
            for _ in range(seconds * 10):
                time.sleep(0.1)
                averager.poll()
            averager.stop()
    except mv.MvError as error:
        sys.exit(f"acquisition failed with code {error.code}: "
                 f"{error.caption}: {error.text}")
    print(f"{averager.blocks} blocks")


if __name__ == "__main__":
    main()
