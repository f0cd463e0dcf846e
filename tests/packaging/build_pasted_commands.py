#!/usr/bin/env python3
"""Builds each C example with the command its first comment gives, as a
user pastes it: in a copy of the examples' folder, through a shell.

    build_pasted_commands.py EXAMPLES OUTPUT [CFLAGS LIBS]

EXAMPLES is the folder of the C examples, OUTPUT the folder that receives
each built program under the example's name. With CFLAGS and LIBS, a
pkg-config that answers them for morvik_vez01 stands first on the PATH (the
build tree has no installed pkg-config file); without them the system's
pkg-config answers. A command that fails or warns fails the check.
"""
import glob
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile

examples, output = sys.argv[1], sys.argv[2]
os.makedirs(output, exist_ok=True)
work = tempfile.mkdtemp(prefix="pasted-")
environment = dict(os.environ, LC_ALL="C.UTF-8")
if len(sys.argv) > 4:
    tools = os.path.join(work, "tools")
    os.makedirs(tools)
    fake = os.path.join(tools, "pkg-config")
    with open(fake, "w", encoding="utf-8") as f:
        f.write('#!/bin/sh\ncase " $* " in *" morvik_vez01 "*) ;; *) exit 1;; esac\n'
                f"echo '{sys.argv[3]} {sys.argv[4]}'\n")
    os.chmod(fake, os.stat(fake).st_mode | stat.S_IEXEC)
    environment["PATH"] = tools + os.pathsep + environment["PATH"]

failures = []
sources = sorted(glob.glob(os.path.join(examples, "*.c")))
for source in sources:
    name = os.path.splitext(os.path.basename(source))[0]
    with open(source, encoding="utf-8") as f:
        # The first comment after the formatter's markers.
        text = re.sub(r"^/\* clang-format (off|on) \*/\n", "", f.read(), flags=re.M)
        first_comment = text.split("*/", 1)[0]
    commands = re.findall(r"^ \*   (cc .*)$", first_comment, re.M)
    if len(commands) != 1:
        failures.append(f"{name}: {len(commands)} build commands in the first comment")
        continue
    folder = os.path.join(work, name)
    shutil.copytree(examples, folder)
    done = subprocess.run(["sh", "-c", commands[0]], cwd=folder, env=environment,
                          capture_output=True, text=True, timeout=120)
    program = os.path.join(folder, "a.out")
    if done.returncode != 0 or done.stderr or not os.path.exists(program):
        failures.append(f"{name}: {commands[0]}\nexit {done.returncode}\n{done.stderr}")
        continue
    shutil.copy(program, os.path.join(output, name))

shutil.rmtree(work, ignore_errors=True)
for failure in failures:
    print("FAIL:", failure, file=sys.stderr)
print(f"{len(sources) - len(failures)} of {len(sources)} pasted commands built")
sys.exit(1 if failures or not sources else 0)
