#!/usr/bin/env python3
"""Writes the package's manual page, morvik_vez01.py(3), from its
docstrings: the package, Device and its methods, the functions, the
exceptions, the enumerations, the scripting interface and the pytest
plugin.

    make_reference.py OUTPUT   (the package is imported from sys.path)
"""

import enum
import inspect
import sys
import textwrap

import morvik_vez01 as mv
from morvik_vez01 import pytest_plugin, sim


def roff(text):
    """Plain text as roff: backslashes, leading dots and quotes escaped."""
    text = text.replace("\\", "\\e").replace("-", "\\-")
    return "\n".join("\\&" + line if line[:1] in (".", "'") else line
                     for line in text.splitlines())


def paragraphs(doc):
    """A docstring as roff paragraphs; indented blocks stay as written."""
    doc = inspect.cleandoc(doc or "")
    out, block = [], []
    for chunk in doc.split("\n\n"):
        lines = chunk.splitlines()
        if lines and all(line.startswith("    ") or not line.strip()
                         for line in lines):
            out += [".PP", ".RS 4", ".nf",
                    roff(textwrap.dedent(chunk)), ".fi", ".RE"]
        else:
            out += [".PP", roff(" ".join(line.strip() for line in lines))]
    del block
    return out


def signature(name, function):
    if isinstance(function, property):
        return f".TP\n.B {roff(name)}"
    # The annotations as written (the modules postpone them).
    text = str(inspect.signature(function)).replace("'", "")
    text = text.replace("(self, ", "(").replace("(self)", "()")
    return f".TP\n.B {roff(name + text)}"


def members(owner, names):
    out = []
    for name in names:
        item = getattr(owner, name)
        out.append(signature(name, item))
        out += paragraphs(item.__doc__)[1:]  # the first .PP follows .TP
    return out


def public_functions(module):
    return [name for name, item in vars(module).items()
            if inspect.isfunction(item) and not name.startswith("_")
            and item.__module__ == module.__name__]


def methods(cls):
    return [name for name, item in vars(cls).items()
            if (inspect.isfunction(item) or isinstance(item, property))
            and not name.startswith("_")]


def page():
    out = [
        '.TH MORVIK_VEZ01.PY 3 2027-01-04 "morvik-vez01-examples '
        f'{mv.__version__}" "morvik_vez01 examples"',
        ".SH NAME",
        "morvik_vez01.py \\- the morvik_vez01 card's driver library for "
        "Python, the simulated card's scripting interface and a pytest "
        "plugin",
        ".SH SYNOPSIS", ".nf", ".B import morvik_vez01 as mv",
        ".B from morvik_vez01 import sim", ".fi",
        ".SH DESCRIPTION", *paragraphs(mv.__doc__)[1:],
        ".SH DEVICE", *paragraphs(mv.Device.__doc__)[1:],
        *members(mv.Device, ["handle", "closed", *[
            m for m in methods(mv.Device) if m not in ("handle", "closed")]]),
        ".SH FUNCTIONS",
        *members(mv, ["driver_version", "error_message", "number_of_types",
                      "device_type", "device_types", "number_of_devices",
                      "device_name", "device_names", "type_info",
                      "device_info", "visual_administrate"]),
        ".SH EXCEPTIONS",
    ]
    for cls in (mv.MvError, mv.LibraryNotFoundError,
                mv.NotSimulatedCardError, sim.ConfigError):
        out.append(f".TP\n.B {cls.__name__}")
        out += paragraphs(cls.__doc__)[1:]
    out.append(".SH ENUMERATIONS")
    for cls in (mv.ErrorCode, mv.Irq, mv.InputState, mv.CounterStatus,
                mv.CounterParameter, mv.GeneratingStatus, mv.Direction,
                mv.Scan, mv.InfoFlag, mv.DeviceParameter, mv.Catalogue,
                sim.SettingForm,
                sim.SettingKinds, sim.SettingVerdict):
        assert issubclass(cls, enum.Enum)
        values = ", ".join(f"{name} = {member.value}"
                           for name, member in cls.__members__.items())
        out.append(f".TP\n.B {cls.__name__}")
        out += paragraphs(cls.__doc__)[1:]
        out += [".IP", roff(values)]
    out += [".SH SCRIPTING INTERFACE", *paragraphs(sim.__doc__)[1:],
            *members(sim, public_functions(sim))]
    out += [signature("sim.CheckedConfig", sim.CheckedConfig),
            *paragraphs(sim.CheckedConfig.__doc__)[1:],
            ".RS 4", *members(sim.CheckedConfig,
                              methods(sim.CheckedConfig)), ".RE"]
    for cls in (sim.Setting, sim.ConfigDevice, sim.OutputState,
                sim.InputState, sim.InterruptCounts, sim.ErrorEntry):
        fields = ", ".join(getattr(cls, "_fields", None)
                           or cls.__dataclass_fields__)
        out += [f".TP\n.B sim.{cls.__name__}({roff(fields)})",
                *paragraphs(cls.__doc__)[1:]]
    out += [".SH PYTEST PLUGIN", *paragraphs(pytest_plugin.__doc__)[1:],
            f".TP\n.B simcard \\(-> SimCard",
            *paragraphs(pytest_plugin.SimCard.__doc__)[1:],
            *members(pytest_plugin.SimCard,
                     methods(pytest_plugin.SimCard)),
            ".SH ENVIRONMENT", ".TP", ".B MORVIK_VEZ01_LIBRARY",
            "The driver library to load; nothing else is tried.",
            ".SH SEE ALSO",
            ".BR morvik_vez01 (3),", ".BR morvik_vez01_sim (3),",
            ".BR simcardadmin (1)"]
    return "\n".join(out) + "\n"


if __name__ == "__main__":
    with open(sys.argv[1], "w", encoding="utf-8") as output:
        output.write(page())
