"""What the C examples show, from Python with the package morvik_vez01:
open a device, read single points, count pulses, and take blocks of
samples through a data callback.

    python3 example.py [SECONDS]       (default 1)
"""
import sys
import threading
import time

import morvik_vez01 as mv


def single_points_and_blocks(seconds):
    # Single points: output channel 0 read back on input channel 0, and
    # channel 2, which measures the card's test signal.
    with mv.Device("EXAM_GENERATE") as device:
        print(f"opened EXAM_GENERATE: handle {device.handle}")
        for level in (0, 1024, 3000, 4095):
            device.set_ao(0, level)
            print(f"output {level}, input {device.get_single_acquisition(0)}")
        print(f"channel 2 measures {device.get_single_acquisition(2)}")

        # Blocks of 100 samples at 1000 samples per second, each averaged
        # in the data callback, which runs on the card's thread: the block
        # is the card's memory until the callback returns.
        averages = []
        lock = threading.Lock()

        def block_average(block):
            with lock:
                averages.append(float(block.mean()))

        device.config_acquisition(2)
        device.config_timing_acquisition(1000)
        device.start_buffer_data_request(block_average, 100)
        device.start_acquisition()
        time.sleep(seconds)
        device.stop_buffer_data_request()
        device.stop_acquisition()
        for number, average in enumerate(averages, 1):
            print(f"block {number}: average {average:.1f}")


def counters(seconds):
    # Counters 0 to 3 started at one instant and latched at one instant.
    with mv.Device("EXAM_COUNTER") as device:
        for counter in range(4):
            device.start_counter(counter)
        device.save_start_stop_counter()
        time.sleep(seconds)
        device.load_counter()
        values = [device.get_counter(counter) for counter in range(4)]
        print("counters: " + " ".join(str(v) for v in values))


def main():
    seconds = float(sys.argv[1]) if len(sys.argv) > 1 else 1.0
    single_points_and_blocks(seconds)
    counters(seconds)


if __name__ == "__main__":
    try:
        main()
    except mv.MvError as error:
        sys.exit(str(error))
