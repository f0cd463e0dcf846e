"""Helpers of the package's own tests: a pytest run of a user's test file
in a fresh interpreter, and a Python script run the same way."""

from __future__ import annotations

import os
import subprocess
import sys
import textwrap
from pathlib import Path
from typing import Callable

import pytest


def plugin_installed() -> bool:
    """Whether pytest loads the plugin through the package's entry point;
    else (the package's tests on the source tree, with the entry points'
    autoload off) it is named on the command line."""
    return not os.environ.get("PYTEST_DISABLE_PLUGIN_AUTOLOAD")


PLUGIN_ARGUMENTS = [] if plugin_installed() else [
    "-p", "morvik_vez01.pytest_plugin"]

RunPytest = Callable[..., subprocess.CompletedProcess[str]]


@pytest.fixture
def run_pytest(tmp_path: Path) -> RunPytest:
    """Runs pytest on a test file of the given text; the result's stdout
    holds the report."""

    def run(source: str, *arguments: str,
            timeout: float = 60) -> subprocess.CompletedProcess[str]:
        test = tmp_path / "test_user.py"
        test.write_text(textwrap.dedent(source), encoding="utf-8")
        return subprocess.run(
            [sys.executable, "-m", "pytest", "-p", "no:cacheprovider",
             *PLUGIN_ARGUMENTS, *arguments, str(test)],
            cwd=tmp_path, capture_output=True, text=True, timeout=timeout,
            env={**os.environ, "PYTHONDONTWRITEBYTECODE": "1"})

    return run


@pytest.fixture
def run_python(tmp_path: Path) -> RunPytest:
    """Runs a Python script of the given text in a fresh interpreter."""

    def run(source: str, timeout: float = 30
            ) -> subprocess.CompletedProcess[str]:
        script = tmp_path / "script.py"
        script.write_text(textwrap.dedent(source), encoding="utf-8")
        return subprocess.run([sys.executable, str(script)], cwd=tmp_path,
                              capture_output=True, text=True,
                              timeout=timeout)

    return run
