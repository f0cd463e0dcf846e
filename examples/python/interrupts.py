#!/usr/bin/env python3
"""interrupts: configures comparator 0 of counter 0 and the interrupt
timer of the counter device, then waits for interrupts and prints each
status the way irqdemo's log does: number|timer|comparators|[counter/
comparator]. "3|1|0|" is the fourth interrupt, raised by the timer;
"5|0|1|[0/0]" one raised by comparator 0 of counter 0.

    python3 interrupts.py [FREQUENCY [COUNT]]   (timer in Hz, 3 to 1000,
                                                 default 10; interrupts to
                                                 wait for, default 20)
"""
import sys
import time

import morvik_vez01 as mv


def status_line(number, status):
    """One line per interrupt, as irqdemo logs it."""
    line = f"{number}|{1 if mv.Irq.TIMER in status else 0}|"
    if mv.Irq.COMPARATORS not in status:
        return line + "0|"
    line += "1|"
    # In bit order: bit i is comparator i // 4 of counter i % 4.
    for bit in range(8):
        counter, comparator = bit % 4, bit // 4
        if mv.Irq.comparator(counter, comparator) in status:
            line += f"[{counter}/{comparator}]"
    return line


def main():
    frequency = float(sys.argv[1]) if len(sys.argv) > 1 else 10.0
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    with mv.Device("EXAM_COUNTER") as device:
        # Counter 0 interrupts when it reaches 5: after half a second at
        # its default 10 pulses per second.
        device.set_counter_parameters(0, mv.CounterParameter.CMP0, 5)
        device.set_counter_parameters(0, mv.CounterParameter.CMP0_IRQ, 1)
        device.save_counter_parameters()
        device.start_counter(0)
        device.save_start_stop_counter()

        mask = mv.Irq.TIMER | mv.Irq.COMPARATORS | mv.Irq.comparator(0, 0)
        device.config_ability_generate_irq(True, mask)
        actual = device.config_irq_timer(frequency)
        print(f"interrupt timer at {actual:.6f} Hz")

        started = time.monotonic()
        received = timer = 0
        while received < count:
            status = device.wait_for_irq(1000)
            if status is None:
                continue  # the wait ended without an interrupt
            print(status_line(received, status))
            received += 1
            timer += 1 if mv.Irq.TIMER in status else 0
        elapsed = time.monotonic() - started
        print(f"{received} interrupts, {timer} from the timer, in "
              f"{elapsed:.3f} s")

        device.config_irq_timer(0)
        device.config_ability_generate_irq(False, 0)


if __name__ == "__main__":
    try:
        main()
    except mv.MvError as error:
        sys.exit(str(error))
