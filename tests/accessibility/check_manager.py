#!/usr/bin/env python3
"""check_manager.py SIMCARDMANAGER

The administration window as a screen reader meets it, page by page: every
page walked for the faults atspi_harness knows, and what only this window
shows read as a screen reader reads it: the result of opening a device and
its readings (a label's text as its name, what it is as its description),
a field's reason for refusing a value as the field's description, and the
answer of a save."""

import os
import sys
import tempfile
import time

import atspi_harness
import pyatspi

manager = sys.argv[1]
failures = []


def label_described(window, description):
    for node, _ in atspi_harness.walk(window):
        if node.getRoleName() == "label" and node.description == description:
            return node
    raise AssertionError(f"no label described as {description!r}")


def field_named(window, name):
    node = atspi_harness.find(window, name)
    if node.getRoleName() != "text":
        raise AssertionError(f"{name!r} is a {node.getRoleName()}")
    return node


def check_page(window, page):
    faults = atspi_harness.problems(window)
    failures.extend(f"{page}: {fault}" for fault in faults)
    print(f"{page}: %d controls / %d with no name / %d not meaningful"
          % atspi_harness.counts(window))


def expect(what, check):
    try:
        atspi_harness.wait_for(what, check, 20)
    except AssertionError as error:
        failures.append(str(error))


with tempfile.TemporaryDirectory() as home:
    config = os.path.join(home, "simcard.toml")
    with open(config, "w", encoding="utf-8") as file:
        file.write('[[device]]\nname = "SCOPE"\ntype = "MV-MF01"\n')
    environment = dict(os.environ, XDG_CONFIG_HOME=os.path.join(home, "c"),
                       MORVIK_VEZ01_CONFIG=config)
    with atspi_harness.Program([manager], environment) as program:
        window = program.window()
        check_page(window, "Zařízení")

        atspi_harness.press(window, "Nastavení zařízení")
        time.sleep(1)
        check_page(window, "Nastavení zařízení")
        # A refused value: its reason is read with the field.
        amplitude = field_named(window, "Amplituda [kód] (input.amplitude)")
        amplitude.queryEditableText().setTextContents("abc")
        expect("the refusal read with the field",
               lambda: amplitude.description.startswith("Neplatná hodnota")
               and "amplitude" in amplitude.description)
        amplitude.queryEditableText().setTextContents("500")
        expect("the refusal gone once the value is right",
               lambda: "amplitude" not in amplitude.description)
        atspi_harness.press(window, "Uložit nastavení")
        saved = label_described(window, "Výsledek uložení")
        expect("the save's answer read",
               lambda: "je uloženo" in saved.name)

        atspi_harness.press(window, "Vyzkoušet")
        time.sleep(1)
        atspi_harness.press(window, "Otevřít zařízení")
        time.sleep(1)
        check_page(window, "Vyzkoušet")
        status = label_described(window, "Stav zkoušky")
        expect("the trial's state read", lambda: "otevřené" in status.name)
        reading = label_described(window, "Hodnota AI 2")
        expect("a reading read",
               lambda: any(c.isdigit() for c in reading.name))
        trace = atspi_harness.find(window, "Průběh AI 2")
        expect("the trace's summary read",
               lambda: " V" in trace.description)

for failure in failures:
    print("FAIL:", failure)
sys.exit(1 if failures else 0)
