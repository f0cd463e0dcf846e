"""The X display of a test as a user has it: a window manager (Openbox),
the keyboard through xdotool, screenshots of the screen. The scripts run
under xvfb-run, which sets DISPLAY."""

import os
import shutil
import subprocess
import sys
import tempfile
import time


def xdotool(*arguments):
    done = subprocess.run(["xdotool", *arguments], capture_output=True,
                          text=True, timeout=30)
    return done.stdout.split()


def wait_for(what, check, seconds=60):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = check()
        if value:
            return value
        time.sleep(0.3)
    sys.exit(f"FAIL: {what} (after {seconds} s)")


def keys(window, *names):
    for name in names:
        xdotool("windowfocus", "--sync", window)
        xdotool("key", "--clearmodifiers", "--window", window, name)
        time.sleep(0.3)


def typed(window, text):
    xdotool("windowfocus", "--sync", window)
    xdotool("type", "--delay", "50", text)
    time.sleep(0.3)


def visible_window(title, seconds=60):
    """The first mapped window of this title."""
    return wait_for(f"a window „{title}“ is shown", lambda: xdotool(
        "search", "--onlyvisible", "--name", "^" + title + "$"), seconds)[0]


class WindowManager:
    """Openbox on the test's display, for as long as the `with` lasts:
    windows are placed, decorated, focused and closed (Alt+F4) by it."""

    def __enter__(self):
        self.folder = tempfile.TemporaryDirectory()
        started = os.path.join(self.folder.name, "started")
        # Openbox runs its start-up command once it manages the screen.
        self.process = subprocess.Popen(
            ["openbox", "--sm-disable", "--startup", "touch " + started],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for("the window manager runs",
                 lambda: os.path.exists(started), 30)
        return self

    def __exit__(self, *exception):
        self.process.terminate()
        self.process.wait(timeout=30)
        self.folder.cleanup()


def screenshot(path):
    """The whole screen into a PNG file, when ImageMagick is at hand."""
    if shutil.which("import"):
        subprocess.run(["import", "-window", "root", path],
                       capture_output=True, timeout=60)
        return os.path.exists(path)
    return False
