#!/usr/bin/env python3
"""counter_status: counter 0 counts in the range 0..999 with its
comparators at 500 and 900; its latched status word tells whether it
wrapped or reached the comparator since the latch before. Then counters 0
and 1 are scanned at each tick of a 10 Hz interrupt timer and their
buffered values read with get_buffer_data: one value per counter per tick.

    python3 counter_status.py
"""
import sys
import time

import morvik_vez01 as mv


def print_status(device):
    device.load_counter_status()
    status = device.get_counter_status(0)
    words = [word for bit, word in [(mv.CounterStatus.RUNNING, "running"),
                                    (mv.CounterStatus.WRAPPED, "wrapped"),
                                    (mv.CounterStatus.CMP0, "comparator0"),
                                    (mv.CounterStatus.CMP1, "comparator1")]
             if bit in status]
    print("status:" + "".join(" " + word for word in words))


def main():
    with mv.Device("EXAM_COUNTER") as device:
        device.set_counter_parameters(0, mv.CounterParameter.RANGE, 999)
        device.set_counter_parameters(0, mv.CounterParameter.CMP0, 500)
        device.set_counter_parameters(0, mv.CounterParameter.CMP1, 900)
        device.save_counter_parameters()
        device.start_counter(0)
        device.start_counter(1)
        device.save_start_stop_counter()

        print_status(device)  # just started: nothing happened yet
        time.sleep(1.2)
        print_status(device)

        device.config_scan_counter(0, mv.Scan.ON)
        device.config_scan_counter(1, mv.Scan.ON)
        device.config_irq_timer(10)
        time.sleep(0.55)
        values = device.get_buffer_data(64)
        for tick in range(len(values) // 2):
            print(f"tick {tick}: counter 0 = {values[2 * tick]}, "
                  f"counter 1 = {values[2 * tick + 1]}")


if __name__ == "__main__":
    try:
        main()
    except mv.MvError as error:
        sys.exit(str(error))
