"""The pytest plugin of the package: installing the package makes it
active (entry point pytest11), so that every test can ask for a fresh
simulated card with the fixture ``simcard``::

    def test_reads_back(simcard):
        device = simcard.open("EXAM_GENERATE")
        device.set_ao(0, 1234)
        assert device.get_single_acquisition(0) == 1234

The card is reset before the test and after it (which closes whatever the
test left open) and runs on the virtual clock, which moves only when the
test advances it. The markers ``simcard_config(toml)`` (TOML text on top
of the built-in configuration; also ``indirect=True`` parametrization of
the fixture) and ``simcard_real_time(speed=1.0)`` change that. A failing
test's report shows the last calls of the card's journal (the ini option
``simcard_journal_lines``, default 20). An exception a data callback
raised and no call raised again fails the test at its teardown.
"""

from __future__ import annotations

from typing import Any, Generator, Iterator, Optional

import pytest

from . import _registry, sim
from .device import Device


class SimCard:
    """The simulated card of one test; morvik_vez01.sim has the rest of
    the scripting interface."""

    sim = sim

    def __init__(self, toml: Optional[str], real_time: Optional[float]):
        self.toml = toml
        self.real_time = real_time

    def open(self, name: str) -> Device:
        """Opens a device (closed at the latest by the reset after the
        test)."""
        return Device(name)

    def reset(self, toml: Optional[str] = None) -> None:
        """Resets the card again to TOML text, on the test's clock."""
        sim.reset(toml)
        self._use_clock()

    def _use_clock(self) -> None:
        if self.real_time is None:
            sim.use_virtual_clock()
        else:
            sim.use_real_clock(self.real_time)

    def advance_ms(self, milliseconds: float) -> None:
        """Moves the virtual clock, running what falls due on this
        thread."""
        sim.advance_ms(milliseconds)

    def advance_s(self, seconds: float) -> None:
        """Moves the virtual clock by seconds."""
        sim.advance_ms(seconds * 1000.0)

    def now_s(self) -> float:
        """The card's time in seconds."""
        return sim.now_ns() / 1e9

    def add_fault(self, operation: str, call: int = 1, code: int = 0) -> None:
        """Makes a call fail (see morvik_vez01.sim.add_fault)."""
        sim.add_fault(operation, call, code)

    def add_override(self, operation: str, call: int, out: str,
                     value: float) -> None:
        """Makes a call's out-value read value (sim.add_override)."""
        sim.add_override(operation, call, out, value)

    def journal(self, operation: Optional[str] = None) -> list[str]:
        """The journal's lines since the reset, of one operation or all."""
        return sim.journal(operation)

    def journal_count(self, operation: Optional[str] = None) -> int:
        """The number of calls since the reset, of one operation or all."""
        return sim.journal_count(operation)


def pytest_addoption(parser: pytest.Parser) -> None:
    parser.addini("simcard_journal_lines",
                  "journal lines a failing test with the simcard fixture "
                  "shows", default="20")


def pytest_configure(config: pytest.Config) -> None:
    config.addinivalue_line(
        "markers", "simcard_config(toml): TOML text the simcard fixture "
        "resets the card to, on top of the built-in configuration")
    config.addinivalue_line(
        "markers", "simcard_real_time(speed=1.0): the simcard fixture runs "
        "the card on the real clock, speed times as fast")


def _real_time(node: pytest.Item) -> Optional[float]:
    marker = node.get_closest_marker("simcard_real_time")
    if marker is None:
        return None
    return float(marker.kwargs.get("speed", marker.args[0] if marker.args
                                   else 1.0))


@pytest.fixture
def simcard(request: pytest.FixtureRequest) -> Iterator[SimCard]:
    """A fresh simulated card for the test, reset before it and after it,
    on the virtual clock unless the test is marked simcard_real_time."""
    marker = request.node.get_closest_marker("simcard_config")
    toml: Optional[str] = getattr(request, "param", None)
    if marker is not None:
        toml = marker.args[0]
    card = SimCard(toml, _real_time(request.node))
    card.reset(toml)
    yield card
    with _registry.lock:
        states = list(_registry.open_devices.values())
    # The reset waits for every callback to return: whatever one raised is
    # known after it.
    sim.reset()
    errors = _registry.pending_errors(states)
    if errors:
        raise errors[0]


@pytest.hookimpl(hookwrapper=True)  # type: ignore[misc]
def pytest_runtest_makereport(item: pytest.Item,
                              call: pytest.CallInfo[Any]
                              ) -> Generator[None, Any, None]:
    outcome = yield
    report = outcome.get_result()
    if (not report.failed or call.when == "teardown"
            or "simcard" not in getattr(item, "fixturenames", ())):
        return
    try:
        lines = sim.journal()
    except Exception as error:  # noqa: BLE001 - the report is what matters
        report.sections.append(("simcard journal", f"not readable: {error}"))
        return
    keep = int(item.config.getini("simcard_journal_lines"))
    shown = lines[-keep:] if keep > 0 else []
    report.sections.append(
        (f"simcard journal: last {len(shown)} of {len(lines)} calls",
         "\n".join(shown) if shown else "(no calls)"))
