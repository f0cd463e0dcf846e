#!/usr/bin/env python3
"""polling_input: acquires channel 0 at 10000 samples per second and takes
the samples by polling every 10 ms instead of through a callback, into one
NumPy array, printing the input's state word and how many samples each
poll took. Output channel 0 holds a level that channel 0 reads back.

    python3 polling_input.py [POLLS]       (default 20)
"""
import sys
import time

import numpy as np

import morvik_vez01 as mv

CAPACITY = 4096


def print_state(device):
    state = device.get_state_buffer_data_input()
    words = [word for bit, word in [(mv.InputState.RUNNING, "running"),
                                    (mv.InputState.DATA, "data"),
                                    (mv.InputState.OVERFLOW, "overflow"),
                                    (mv.InputState.REQUEST, "request")]
             if bit in state]
    print("state:" + "".join(" " + word for word in words))


def main():
    polls = int(sys.argv[1]) if len(sys.argv) > 1 else 20
    with mv.Device("EXAM_GENERATE") as device:
        device.set_ao(0, 3000)
        device.config_acquisition(0)
        device.config_timing_acquisition(10000)
        device.start_acquisition()
        print_state(device)

        samples = np.empty(CAPACITY, dtype=np.uint32)  # reused every poll
        total = 0
        for poll in range(polls):
            time.sleep(0.010)
            taken = device.get_buffer_data(samples)
            total += len(taken)
            if len(taken):
                print(f"poll {poll}: {len(taken)} samples, last {taken[-1]}")
        device.stop_acquisition()
        print_state(device)
        print(f"{total} samples in {polls} polls")


if __name__ == "__main__":
    try:
        main()
    except mv.MvError as error:
        sys.exit(str(error))
