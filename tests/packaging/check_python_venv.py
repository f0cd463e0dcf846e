#!/usr/bin/env python3
"""Installs the Python package as a user does, offline with pip into a
fresh virtual environment made with --system-site-packages, and runs the
package's test suite with the environment's interpreter, where only the
entry point registers the pytest plugin. Then runs a test file of the
user's own (argument 3, when given) the same way.

    check_python_venv.py PYTHON_SOURCE WORK_FOLDER [USER_TEST]

The library is the one MORVIK_VEZ01_LIBRARY names, else what the package
finds (the installed Debian package).
"""

import os
import shutil
import subprocess
import sys
from pathlib import Path


def main() -> int:
    source, work = Path(sys.argv[1]).resolve(), Path(sys.argv[2]).resolve()
    user_test = Path(sys.argv[3]).resolve() if len(sys.argv) > 3 else None
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    # A copy: pip's build writes into the folder it builds.
    copy = work / "python"
    shutil.copytree(source, copy, ignore=shutil.ignore_patterns(
        "build", "*.egg-info", "__pycache__", ".pytest_cache", ".mypy_cache"))
    venv = work / "venv"
    subprocess.run(["/usr/bin/python3", "-m", "venv",
                    "--system-site-packages", str(venv)], check=True)
    environment = {key: value for key, value in os.environ.items()
                   if not key.startswith("PIP_")}
    environment.update(PIP_NO_INDEX="1", PIP_DISABLE_PIP_VERSION_CHECK="1",
                       PYTHONDONTWRITEBYTECODE="1")
    subprocess.run([str(venv / "bin" / "pip"), "install", "-q", str(copy)],
                   check=True, env=environment, cwd=work)
    python = str(venv / "bin" / "python")
    location = subprocess.run(
        [python, "-c", "import morvik_vez01; print(morvik_vez01.__file__)"],
        check=True, capture_output=True, text=True, cwd=work).stdout
    if not location.startswith(str(venv)):
        print(f"FAIL: the environment imports morvik_vez01 from {location}")
        return 1
    tests = [[python, "-m", "pytest", "-q", "-p", "no:cacheprovider",
              str(copy / "tests")]]
    if user_test is not None:
        tests.append([python, "-m", "pytest", "-q", "-p", "no:cacheprovider",
                      str(user_test)])
    for command in tests:
        if subprocess.run(command, env=environment, cwd=work).returncode:
            print("FAIL:", " ".join(command))
            return 1
    print("the package in a fresh virtual environment: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
