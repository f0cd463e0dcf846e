#!/usr/bin/env python3
"""The monitor's recordings as a user makes them: the real monitor window
on an X display, watching gendemo generating and acquiring continuously on
the card, its recording controls used over the accessibility bus (as a
screen reader user, or any user, does), real time between start and stop,
and the files read by Debian's sigrok-cli.

    run_on_bus record_real_window.py BINDIR WORKDIR

- the analog output recorded into a sigrok session: sigrok-cli reads it
  without a word on standard error, and its samples are a stretch, sample
  for sample, of what the card's own recording of the same stream holds;
- the digital ports (port 0 wired to a count) into a value change dump:
  sigrok-cli reads it, and at each change port 0 holds the count of that
  moment of the card's clock;
- a file of other content is refused with one message and left as it was;
- the analog input into a CSV file, the monitor killed while it records:
  sigrok-cli reads the file as it was left, and its samples are a stretch
  of the card's own recording of the input.
"""
import os
import shutil
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "accessibility"))
sys.path.insert(0, os.path.join(HERE, "..", "capture"))
import atspi_harness  # noqa: E402
import pyatspi  # noqa: E402
import sigrok_files  # noqa: E402

BINDIR, WORK = sys.argv[1:3]
COUNT_RATE = 1000  # steps a second of port 0's wire
MONITOR_PID = [0]
failures = []


def fail(message):
    failures.append(message)
    print("FAIL:", message)


def sigrok(*arguments):
    return sigrok_files.run(WORK, fail, *arguments)


def stretch_of(name, got, reference, rate, seconds):
    """`got` must be about `seconds` of samples at `rate` and lie in
    `reference` sample for sample."""
    if len(got) < rate * seconds * 0.5:
        fail("%s: %d samples, about %d expected" %
             (name, len(got), rate * seconds))
        return
    text = lambda values: ",".join("%.6g" % v for v in values)  # noqa: E731
    if text(got) not in text(reference):
        fail("%s: its %d samples are no stretch of the card's own %d "
             "(first %s)" % (name, len(got), len(reference), got[:5]))
    else:
        print("ok: %s: %d samples, a stretch of the card's own recording"
              % (name, len(got)))


def set_text(window, name, text):
    node = atspi_harness.find(window, name)
    node.queryEditableText().setTextContents(text)


SOURCES = ["analogový výstup", "analogový vstup", "digitální porty"]


def activate(pid):
    """Raises the program's window and gives it the keyboard, as a click
    on it does."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid",
                            str(pid)], capture_output=True, text=True)
    for window in found.stdout.split():
        subprocess.run(["xdotool", "windowactivate", "--sync", window])


def choose(window, item):
    """Chooses what to record as the keyboard does: the list's mnemonic,
    then the arrow keys to the item (again when a busy machine let the
    keys reach the window before it had the keyboard)."""
    def source():
        for node, _ in atspi_harness.walk(window):
            if node.getRoleName() == "combo box" and \
                    node.description.startswith("Co sledovaného"):
                return node
        raise AssertionError("no list of what to record")

    for _ in range(5):
        activate(MONITOR_PID[0])
        subprocess.run(["xdotool", "key", "alt+n"], check=True)
        try:
            atspi_harness.wait_for(
                "the keyboard on the list of what to record",
                lambda: source().getState().contains(pyatspi.STATE_FOCUSED),
                5)
        except AssertionError:
            continue
        subprocess.run(["xdotool", "key", "Up", "Up", "Up"] +
                       ["Down"] * item, check=True)
        try:
            atspi_harness.wait_for("%r chosen" % SOURCES[item],
                                   lambda: source().name == SOURCES[item], 5)
            return
        except AssertionError:
            continue
    raise AssertionError("%r could not be chosen" % SOURCES[item])


def output_level(generator):
    """The output buffer's level that gendemo shows."""
    for node, _ in atspi_harness.walk(generator):
        if node.getRoleName() == "text" and node.name == "Výstupní buffer":
            return atspi_harness.text_of(node)
    return None


def status(window):
    node = atspi_harness.find(window, "Stav záznamu")
    return atspi_harness.text_of(node) or node.description


def wait_status(window, part, seconds=20):
    try:
        return atspi_harness.wait_for(
            "%r in the recording's status" % part,
            lambda: part in (status(window) or ""), seconds)
    except AssertionError as error:
        print("\n".join(atspi_harness.dump(window)))
        raise AssertionError("%s; it reads %r" % (error, status(window)))


def record(window, source, path, seconds):
    choose(window, source)
    set_text(window, "Soubor záznamu", path)
    atspi_harness.press(window, "Spustit záznam")
    wait_status(window, "Nahrává se do")
    time.sleep(seconds)


def ports_follow_the_count(path):
    """Port 0's value at each change of the dump, against the count."""
    back = path + ".back.sr"
    sigrok("-i", path, "-I", "vcd:downsample=1000", "-O", "srzip",
           "-o", back)
    _, samples = sigrok_files.logic_samples(os.path.join(WORK, back))
    values = [sample & 0xFF for sample in samples]  # port 0: bits 0 to 7
    changes = [(t, v) for t, v in enumerate(values)
               if t == 0 or v != values[t - 1]]
    if len(changes) < 10:
        fail("%s: %d changes of port 0 read by sigrok-cli" %
             (path, len(changes)))
        return
    start = changes[0][1]
    for micros, value in changes:
        expected = start + COUNT_RATE * micros / 1e6
        if abs((value - expected + 128) % 256 - 128) > 2:
            fail("%s: port 0 reads %d at %d us, the count %.1f" %
                 (path, value, micros, expected))
            return
    print("ok: %s: %d changes of port 0 follow the count" %
          (path, len(changes)))


def main():
    os.makedirs(WORK, exist_ok=True)
    shutil.rmtree(WORK)
    os.makedirs(WORK)
    config = os.path.join(WORK, "card.toml")
    with open(config, "w", encoding="utf-8") as out:
        out.write('[[device]]\nname = "EXAM_GENERATE"\ntype = "MV-MF01"\n'
                  'record = { output = "card-out.sr", input = "card-in.sr" }\n'
                  'dio = { 0 = "count %d" }\n' % COUNT_RATE)
    other = os.path.join(WORK, "notes.sr")
    with open(other, "w", encoding="utf-8") as out:
        out.write("somebody's notes\n")
    os.environ["MORVIK_VEZ01_CONFIG"] = config
    os.environ.pop("MORVIK_VEZ01_JOURNAL", None)
    # Both programs on one folder of segments and settings of their own.
    os.environ["MORVIK_VEZ01_MONITOR_DIR"] = os.path.join(WORK, "segments")
    os.environ["XDG_CONFIG_HOME"] = os.path.join(WORK, "config")
    os.makedirs(os.environ["MORVIK_VEZ01_MONITOR_DIR"])
    gendemo = [os.path.join(BINDIR, "gendemo")]
    monitor = [os.path.join(BINDIR, "simcardmonitor")]
    with atspi_harness.session(monitor) as program:
        # session() started the monitor alone; gendemo comes on its bus.
        with atspi_harness.Program(gendemo) as demo:
            generator = demo.window()
            atspi_harness.press(generator, "Příjem odměřených dat")
            atspi_harness.press(generator, "Generování dat")
            atspi_harness.press(generator,
                                "Start kontinuálního generování a příjmu")
            # The run has started once the output buffer's level shows.
            atspi_harness.wait_for(
                "gendemo's continuous run",
                lambda: output_level(generator) not in (None, "", "0"), 30)
            window = program.window()
            MONITOR_PID[0] = program.process.pid
            atspi_harness.wait_for(
                "gendemo in the monitor's list",
                lambda: "gendemo" in " ".join(
                    child.name for child in
                    atspi_harness.find(window, "Programy s kartou")), 30)

            record(window, 0, os.path.join(WORK, "mon-out.sr"), 2.0)
            atspi_harness.press(window, "Zastavit záznam")
            wait_status(window, "Záznam je uložen")

            record(window, 2, os.path.join(WORK, "ports.vcd"), 2.0)
            atspi_harness.press(window, "Zastavit záznam")
            wait_status(window, "Záznam je uložen")

            choose(window, 0)
            set_text(window, "Soubor záznamu", other)
            atspi_harness.press(window, "Spustit záznam")
            shown = wait_status(window, "nelze nahrávat") and status(window)
            if "holds no sigrok session" not in shown:
                fail("a file of other content: %r" % shown)
            with open(other, encoding="utf-8") as kept:
                if kept.read() != "somebody's notes\n":
                    fail("notes.sr was written")

            record(window, 1, os.path.join(WORK, "mon-in.csv"), 1.5)
            program.process.send_signal(signal.SIGKILL)
            program.process.wait()
            atspi_harness.press(generator,
                                "Stop kontinuálního generování a příjmu")
            time.sleep(0.5)
        # gendemo closed normally: the card's recordings are whole.

    sigrok("-i", "mon-out.sr", "-O", "srzip", "-o", "mon-out.back.sr")
    keys, got = sigrok_files.analog_channels(
        os.path.join(WORK, "mon-out.back.sr"))
    _, played = sigrok_files.analog_channels(os.path.join(WORK, "card-out.sr"))
    got, played = got.get("AO0", []), played.get("AO0", [])
    if keys.get("samplerate") != "10 kHz":
        fail("mon-out.sr: sigrok-cli reads the rate %s" %
             keys.get("samplerate"))
    stretch_of("mon-out.sr", got, played, 10000, 2.0)

    ports_follow_the_count("ports.vcd")

    sigrok("-i", "mon-in.csv", "-I", "csv:column_formats=t,a", "-O", "srzip",
           "-o", "mon-in.back.sr")
    _, got = sigrok_files.analog_channels(os.path.join(WORK, "mon-in.back.sr"))
    _, acquired = sigrok_files.analog_channels(
        os.path.join(WORK, "card-in.sr"))
    got, acquired = got.get("AI0", []), acquired.get("AI0", [])
    stretch_of("mon-in.csv (the monitor killed)", got, acquired, 10000, 1.0)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
