"""The pytest plugin as a user's test suite meets it, and the interpreter
ending with the card still busy, each in a fresh interpreter."""

from __future__ import annotations

import importlib.metadata
import textwrap

import pytest

from conftest import plugin_installed  # type: ignore[import]


def test_fixture_markers_and_journal_in_a_failing_report(run_pytest):
    result = run_pytest('''
        import pytest
        import morvik_vez01 as mv

        def test_virtual_clock_by_default(simcard):
            assert simcard.now_s() == 0
            simcard.advance_s(2.5)
            assert simcard.now_s() == 2.5

        @pytest.mark.simcard_config(\'\'\'
        [[device]]
        name = "LAB_ONE"
        type = "MV-MF01"
        \'\'\')
        def test_toml_marker(simcard):
            simcard.open("LAB_ONE").set_ao(1, 7)

        @pytest.mark.parametrize("simcard", [\'[[device]]\\nname = "P"\\ntype = "MV-CT24"\\n\'],
                                 indirect=True)
        def test_toml_argument(simcard):
            assert "P" in mv.device_names()

        @pytest.mark.simcard_real_time(speed=1000)
        def test_real_time(simcard):
            import time
            time.sleep(0.05)
            assert simcard.now_s() > 1

        def test_fresh_card(simcard):
            assert simcard.journal_count() == 0

        def test_fails(simcard):
            device = simcard.open("EXAM_GENERATE")
            device.set_ao(0, 1234)
            simcard.add_fault("Mv_Get_SingleAcquisition")
            device.get_single_acquisition(0)
    ''', "-rA")
    out = result.stdout
    assert "1 failed, 5 passed" in out, out
    assert "simcard journal: last 4 of 4 calls" in out, out
    assert "Mv_Set_AO(h=" in out and "code=1234" in out, out
    assert "[fault]" in out


def test_callback_error_nobody_raised_fails_the_test(run_pytest):
    result = run_pytest('''
        import threading
        import pytest

        @pytest.mark.simcard_real_time(speed=10)
        def test_callback_fails(simcard):
            called = threading.Event()

            def callback(block):
                called.set()
                raise ZeroDivisionError("left in the callback")

            device = simcard.open("EXAM_GENERATE")
            device.config_acquisition(0)
            device.config_timing_acquisition(1000)
            device.start_buffer_data_request(callback, 10)
            device.start_acquisition()
            assert called.wait(10)
    ''')
    assert "1 passed, 1 error" in result.stdout, result.stdout
    assert "ZeroDivisionError: left in the callback" in result.stdout


def test_plugin_is_registered_by_the_entry_point():
    if not plugin_installed():
        pytest.skip("the package runs from the source tree here")
    names = [entry.name for entry in
             importlib.metadata.entry_points(group="pytest11")]
    assert "morvik_vez01" in names


STREAM = '''
    import threading, sys
    import morvik_vez01 as mv
    mv.sim.reset()
    mv.sim.use_real_clock(1.0)
    device = mv.Device("EXAM_GENERATE")
    device.config_acquisition(0)
    device.config_timing_acquisition(100000)
    got = threading.Event()
    device.start_buffer_data_request(lambda block: got.set(), 1000)
    device.start_acquisition()
    assert got.wait(10)
    print("streaming", flush=True)
'''


# A daemon thread still waiting for an interrupt when the program ends.
WAITING_THREAD = """
counter = mv.Device("EXAM_COUNTER")
threading.Thread(target=lambda: counter.wait_for_irq(1000000),
                 daemon=True).start()
while mv.sim.waiting_calls(counter) == 0:
    pass
"""


@pytest.mark.parametrize("ending", ["", "sys.exit(3)\n",
                                    "raise RuntimeError('ends')\n",
                                    "del device\nimport gc; gc.collect()\n",
                                    WAITING_THREAD])
def test_interpreter_exits_with_a_stream_running(run_python, ending):
    result = run_python(textwrap.dedent(STREAM) + ending, timeout=30)
    assert "streaming" in result.stdout, result.stderr
    expected = 3 if "exit" in ending else 1 if "raise" in ending else 0
    assert result.returncode == expected, result.stderr
    assert "Exception ignored" not in result.stderr


def test_failing_test_with_a_stream_running_ends(run_pytest):
    # The test fails before its stop(); pytest must still end.
    result = run_pytest('''
        import threading
        import morvik_vez01 as mv

        device = None

        def test_stream():
            global device
            mv.sim.reset()
            mv.sim.use_real_clock(1.0)
            device = mv.Device("EXAM_GENERATE")
            device.config_acquisition(0)
            device.config_timing_acquisition(100000)
            device.start_buffer_data_request(lambda block: None, 1000)
            device.start_acquisition()
            assert False
            device.stop_buffer_data_request()
    ''', timeout=60)
    assert "1 failed" in result.stdout


def readme_file() -> "Path":
    from pathlib import Path
    import os
    named = os.environ.get("MORVIK_VEZ01_README")
    for path in ([Path(named)] if named else []) + [
            Path(__file__).resolve().parents[2] / "README.md",
            Path("/usr/share/doc/morvik-vez01-examples/README.md")]:
        if path.is_file():
            return path
    pytest.fail("README.md not found: set MORVIK_VEZ01_README")


def test_the_readmes_test_file_passes(run_pytest):
    text = readme_file().read_text(encoding="utf-8")
    section = text[text.index("## Testing your Python code"):]
    source = section[section.index("```python\n") + 10:]
    source = source[:source.index("```\n")]
    result = run_pytest(source)
    assert "4 passed" in result.stdout, result.stdout + result.stderr
