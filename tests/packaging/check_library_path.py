#!/usr/bin/env python3
"""Checks where the programs take the driver library from.

    check_library_path.py BINDIR LIBDIR DECOY PROGRAM...

For each PROGRAM in BINDIR:
- every RUNPATH entry is absolute or starts with $ORIGIN (no empty entry,
  which would mean the working folder, and no relative one), and the
  entries name LIBDIR, the folder that holds libmorvik_vez01.so;
- started from a folder that holds a library of the driver's name (DECOY, a
  library that ends the process when loaded), the program maps the one in
  LIBDIR and never the decoy.
The windowed programs run on the offscreen platform until they have mapped
the library; simcardadmin runs its "devices" command, a console example
runs to its end. The monitor reads the cards' published segments and never
loads the driver: it must run a while from that folder and map no library
of the driver's name at all.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

bindir, libdir, decoy = sys.argv[1:4]
programs = sys.argv[4:]
libdir = os.path.realpath(libdir)
failures = []
WITHOUT_DRIVER = {"simcardmonitor"}


def runpath(executable):
    dynamic = subprocess.run(["readelf", "-d", executable], capture_output=True,
                             text=True, check=True).stdout
    found = re.findall(r"\((?:RUNPATH|RPATH)\)\s+Library (?:runpath|rpath): \[(.*)\]",
                       dynamic)
    return found[0].split(":") if found else None


def mapped_library(pid):
    try:
        with open(f"/proc/{pid}/maps", encoding="utf-8") as maps:
            for line in maps:
                if line.rstrip().endswith("/libmorvik_vez01.so"):
                    return os.path.realpath(line.split()[-1])
    except FileNotFoundError:
        pass
    return None


work = tempfile.mkdtemp(prefix="library-path-")
shutil.copy(decoy, os.path.join(work, "libmorvik_vez01.so"))
environment = dict(os.environ, QT_QPA_PLATFORM="offscreen",
                   MORVIK_VEZ01_CONFIG="", MORVIK_VEZ01_JOURNAL="",
                   XDG_CONFIG_HOME=os.path.join(work, "none"))
environment.pop("LD_LIBRARY_PATH", None)

for program in programs:
    executable = os.path.join(bindir, program)
    entries = runpath(executable)
    if not entries:
        failures.append(f"{program}: no RUNPATH")
    else:
        origin = os.path.dirname(os.path.realpath(executable))
        bad = [e for e in entries if not (e.startswith("/") or e.startswith("$ORIGIN"))]
        resolved = [os.path.realpath(e.replace("$ORIGIN", origin)) for e in entries]
        if bad:
            failures.append(f"{program}: RUNPATH {':'.join(entries)} has an empty or relative entry")
        if libdir not in resolved:
            failures.append(f"{program}: RUNPATH {':'.join(entries)} does not name {libdir}")

    if program == "simcardadmin" or program.startswith("example_"):
        arguments = ["devices"] if program == "simcardadmin" else []
        done = subprocess.run([executable, *arguments], cwd=work, env=environment,
                              capture_output=True, text=True, timeout=60)
        if done.returncode != 0 or "DECOY" in done.stderr:
            failures.append(f"{program}: exit {done.returncode}\n{done.stderr}")
        continue
    process = subprocess.Popen([executable], cwd=work, env=environment,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    taken = None
    deadline = time.monotonic() + (3 if program in WITHOUT_DRIVER else 20)
    while taken is None and process.poll() is None and time.monotonic() < deadline:
        time.sleep(0.1)
        taken = mapped_library(process.pid)
    running = process.poll() is None
    process.kill()
    _, errors = process.communicate()
    if "DECOY" in errors or not running:
        failures.append(f"{program}: started in a folder with a library of the "
                        f"driver's name, it ended (exit {process.returncode}):\n{errors}")
    elif program in WITHOUT_DRIVER:
        if taken is not None:
            failures.append(f"{program}: mapped {taken}, but it never loads the driver")
    elif taken != os.path.join(libdir, "libmorvik_vez01.so"):
        failures.append(f"{program}: mapped {taken}, not the library in {libdir}")

shutil.rmtree(work)
for failure in failures:
    print("FAIL:", failure, file=sys.stderr)
print(f"library path of {len(programs)} programs: "
      f"{'ok' if not failures else f'{len(failures)} faults'}")
sys.exit(1 if failures else 0)
