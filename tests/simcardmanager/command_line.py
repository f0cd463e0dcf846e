#!/usr/bin/env python3
"""The administration window's command line as users and the library give
it: the real simcardmanager on an X display with a window manager.

command_line.py BIN_FOLDER LIBRARY

--help is Czech only; a wrong command line is refused with a Czech reason;
an unknown --device name is refused with a message box, not opened at
another device; and the library's Mv_Visual_Parameters opens the window at
devices whose names begin with "-" (Qt's own options, a style sheet),
closed by the user with Alt+F4, and answers 0."""

import ctypes
import os
import subprocess
import sys
import tempfile
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import (WindowManager, keys, screenshot,  # noqa: E402
                      visible_window, wait_for, xdotool)

folder, library = sys.argv[1], sys.argv[2]
manager = os.path.join(folder, "simcardmanager")
failures = []


def run(*arguments):
    """The program's answer; a window opened instead is an answer of None."""
    try:
        return subprocess.run([manager, *arguments], capture_output=True,
                              text=True, timeout=20, env=environment)
    except subprocess.TimeoutExpired as running:
        return subprocess.CompletedProcess(arguments, None, running.stdout,
                                           running.stderr or "")


def check_help():
    shown = run("--help")
    if shown.returncode != 0 or "Použití: simcardmanager" not in shown.stdout:
        failures.append(f"--help: {shown.returncode} {shown.stdout!r}")
    english = [word for word in ("Usage", "Options", "Displays", "help on")
               if word in shown.stdout + shown.stderr]
    if english:
        failures.append(f"--help shows Qt's English {english}:\n"
                        + shown.stdout)
    for arguments, reason in ((["--device"], "chybí hodnota"),
                              (["-reverse"], "Neznámá volba „-reverse“"),
                              (["--device=A", "--device", "B"], "víckrát"),
                              (["extra"], "Nečekaný argument")):
        refused = run(*arguments)
        if refused.returncode != 2 or reason not in refused.stderr:
            failures.append(f"{arguments}: {refused.returncode} "
                            f"{refused.stderr!r}")


def check_unknown_device():
    program = subprocess.Popen([manager, "--device", "NOPE"],
                               env=environment, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, text=True)
    try:
        box = visible_window("Neznámé zařízení")
        if xdotool("search", "--onlyvisible", "--name",
                   "^Správa simulované karty$"):
            failures.append("the window opened for an unknown device")
        screenshot(os.path.join(shots, "unknown-device.png"))
        keys(box, "Return")
        status = program.wait(timeout=60)
    finally:
        if program.poll() is None:
            program.kill()
            program.wait()
    error = program.stderr.read()
    if status != 1 or "„NOPE“ není zaregistrováno" not in error:
        failures.append(f"--device NOPE: {status} {error!r}")


def check_visual_parameters(names):
    card = ctypes.CDLL(library)
    for name in names:
        handle = ctypes.c_int32()
        opened = card.Mv_Init_Driver(ctypes.byref(handle), name.encode())
        if opened != 0:
            failures.append(f"{name}: Mv_Init_Driver answered {opened}")
            continue
        answer = []
        call = threading.Thread(target=lambda: answer.append(
            card.Mv_Visual_Parameters(handle.value)))
        call.start()
        window = wait_for(f"the window opens at {name}", lambda: xdotool(
            "search", "--onlyvisible", "--name",
            "^Správa simulované karty$") or (not call.is_alive() and ["-"]))
        if window[0] != "-":
            screenshot(os.path.join(shots, "visual-parameters.png"))
            xdotool("windowactivate", "--sync", window[0])
            keys(window[0], "alt+F4")
        call.join(60)
        card.Mv_Close_Driver(handle.value)
        if answer != [0]:
            failures.append(f"Mv_Visual_Parameters at „{name}“ answered "
                            f"{answer}")


with tempfile.TemporaryDirectory() as home:
    shots = os.environ.get("SCREENSHOTS", home)
    style = os.path.join(home, "look.qss")
    with open(style, "w", encoding="utf-8") as file:
        file.write("* { background: #ff0000; }\n")
    names = ["-reverse", "-stylesheet=" + style, "--config=/nonexistent"]
    config = os.path.join(home, "simcard.toml")
    with open(config, "w", encoding="utf-8") as file:
        for name in names:
            file.write(f'[[device]]\nname = "{name}"\ntype = "MV-MF01"\n')
    environment = dict(os.environ, HOME=home, QT_QPA_PLATFORM="xcb",
                       XDG_CONFIG_HOME=os.path.join(home, "config"),
                       MORVIK_VEZ01_CONFIG=config,
                       MORVIK_VEZ01_MANAGER=os.path.abspath(manager))
    os.environ.update(environment)
    with WindowManager():
        for check in (check_help, check_unknown_device,
                      lambda: check_visual_parameters(names)):
            try:
                check()
            except SystemExit as timeout:  # a wait_for that timed out
                failures.append(str(timeout))

for failure in failures:
    print("FAIL:", failure, file=sys.stderr)
sys.exit(1 if failures else 0)
