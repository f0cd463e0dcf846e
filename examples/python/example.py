"""What the C examples show, from Python with ctypes: open a device, read
single points, count pulses, and take blocks of samples through a data
callback.

    python3 example.py [SECONDS]       (default 1)
"""
import sys
import time

import morvik_vez01 as mv


def main():
    seconds = float(sys.argv[1]) if len(sys.argv) > 1 else 1.0

    # Single points: output channel 0 read back on input channel 0, and
    # channel 2, which measures the card's test signal.
    h = mv.open_device("EXAM_GENERATE")
    print(f"opened EXAM_GENERATE: handle {h}")
    for level in (0, 1024, 3000, 4095):
        mv.set_output(h, 0, level)
        print(f"output {level}, input {mv.read_input(h, 0)}")
    print(f"channel 2 measures {mv.read_input(h, 2)}")

    # Blocks of 100 samples at 1000 samples per second, each averaged in
    # the data callback.
    acquisition = mv.BlockAcquisition(h, 2, 1000.0, 100)
    time.sleep(seconds)
    acquisition.stop()
    for number, average in enumerate(acquisition.averages, 1):
        print(f"block {number}: average {average:.1f}")
    mv.close_device(h)

    # Counters 0 to 3 started at one instant and latched at one instant.
    h = mv.open_device("EXAM_COUNTER")
    counters = range(4)
    mv.start_counters(h, counters)
    time.sleep(seconds)
    values = mv.latch_counters(h, counters)
    print("counters: " + " ".join(str(v) for v in values))
    mv.close_device(h)


if __name__ == "__main__":
    try:
        main()
    except mv.MvError as error:
        sys.exit(str(error))
