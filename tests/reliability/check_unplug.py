#!/usr/bin/env python3
"""check_unplug.py SIMCARDADMIN FOLDER

The device pulled out from under the three device programs, as a user
meets it: each real program on an X display under a window manager (run
it under run_on_bus), in real time; the program set to work as a user
does it (gendemo's continuous mode, irqdemo's interrupt timer), then
`simcardadmin unplug` from outside. The program must show the library's
box for the removed device, close cleanly when its window is closed (the
boxes answered with OK as a user does), end with status 0 and never hang
or crash. The card's segments live in a folder of the check's own, so that
the command reaches no other program on the machine.
"""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..",
                                "accessibility"))
import atspi_harness  # noqa: E402

admin, folder = sys.argv[1], sys.argv[2]
REMOVED = "Zařízení bylo odpojeno"
failures = []


def xdotool(*arguments):
    done = subprocess.run(["xdotool", *arguments], capture_output=True,
                          text=True, timeout=30)
    return done.stdout.split()


def run_admin(environment, *arguments):
    done = subprocess.run([admin, *arguments], env=environment,
                          capture_output=True, text=True, timeout=60)
    return done.returncode, done.stdout + done.stderr


def boxes(program, main_title):
    """The program's shown windows other than its main window."""
    found = []
    for window in atspi_harness.children(program.application()):
        if window.name != main_title and window.getState().contains(
                atspi_harness.pyatspi.STATE_SHOWING):
            found.append(window)
    return found


def texts(window):
    return " ".join(node.name + " " + (atspi_harness.text_of(node) or "")
                    for node, _ in atspi_harness.walk(window))


def answer_boxes(program, main_title, seen):
    """Presses OK in every open box; their texts go into SEEN."""
    for box in boxes(program, main_title):
        seen.append(texts(box))
        try:
            atspi_harness.press(box, "OK")
        except Exception:  # the box closed meanwhile
            pass


def check(name, title, device, start, box_while_working=False):
    program_path = os.path.join(folder, name)
    with atspi_harness.session([program_path]) as program:
        environment = program.environment
        window = program.window(title)
        start(window)
        time.sleep(1.0)
        status, said = run_admin(environment, "unplug", device)
        if status != 0 or f"odpojeno v {name}" not in said:
            failures.append(f"{name}: simcardadmin unplug: {status} {said}")
            return
        seen = []
        if box_while_working:
            # The running program's next call meets the removal by itself.
            atspi_harness.wait_for(
                "a box while the program works",
                lambda: boxes(program, title), 10)
            answer_boxes(program, title, seen)
            if not any(REMOVED in text for text in seen):
                failures.append(f"{name}: the box while working: {seen}")
        # A user who works on meets the removal at the next call; one who
        # closes the window meets it at the close.
        deadline = time.monotonic() + 90
        closing_asked = 0
        while program.process.poll() is None and time.monotonic() < deadline:
            answer_boxes(program, title, seen)
            time.sleep(0.5)
            if program.process.poll() is not None:
                break
            mains = xdotool("search", "--onlyvisible", "--pid",
                            str(program.process.pid), "--name", f"^{title}$")
            if mains and closing_asked < 20:
                xdotool("windowactivate", "--sync", mains[0])
                xdotool("key", "--clearmodifiers", "alt+F4")
                closing_asked += 1
            time.sleep(0.5)
        if program.process.poll() is None:
            failures.append(f"{name}: still running 90 s after the unplug "
                            f"({len(seen)} boxes answered)")
            program.process.kill()
            program.process.wait()
            return
        if program.process.returncode != 0:
            failures.append(f"{name}: exit status "
                            f"{program.process.returncode}")
        if not any(REMOVED in text for text in seen):
            failures.append(f"{name}: no box said {REMOVED!r}; boxes: {seen}")
        else:
            print(f"{name}: {len(seen)} box(es), the library's text among "
                  f"them, exit status {program.process.returncode}")
        status, said = run_admin(environment, "replug", device)
        if status != 1:  # the program is gone: nobody is reached
            failures.append(f"{name}: replug after the end: {status} {said}")


def start_continuous(window):
    atspi_harness.press(window, "Generování dat")
    atspi_harness.press(window, "Příjem odměřených dat")
    atspi_harness.press(window, "Start kontinuálního generování a příjmu")


def start_irq_timer(window):
    atspi_harness.press(window, "Časovač generuje přerušení")
    atspi_harness.press(window, "Nastav")


check("gendemo", "Využití knihovny pro zařízení EXAM_GENERATE",
      "EXAM_GENERATE", start_continuous, box_while_working=True)
check("counterdemo", "Příklad pro použití čítačových karet", "EXAM_COUNTER",
      lambda window: atspi_harness.press(window,
                                         "Zjisti hodnoty všech čítačů"))
check("irqdemo", "Příklad pro použití čítačových karet", "EXAM_COUNTER",
      start_irq_timer)

for failure in failures:
    print("FAIL:", failure, file=sys.stderr)
sys.exit(1 if failures else 0)
