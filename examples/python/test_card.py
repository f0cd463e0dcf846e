"""Tests of the Python example's code against the simulated card, scripted
through morvik_vez01_sim.h: each test starts from a card reset in virtual
time, so ten simulated minutes pass in a blink and every number is exact.

    pytest-3 test_card.py
"""
import pytest

import morvik_vez01 as mv

# Counters 0 to 3 count 1000, 2000, 3000 and 4000 pulses a second.
COUNTER_RATES = """
[[device]]
name = "EXAM_COUNTER"
type = "MV-CT24"
counter_rates = [1000, 2000, 3000, 4000]
"""


@pytest.fixture
def card():
    """A fresh card in virtual time; reset again afterwards, which closes
    whatever the test left open."""
    mv.sim_reset(COUNTER_RATES)
    mv.sim_use_virtual_clock()
    yield
    mv.sim_reset()


def test_single_point_reads_back_the_output(card):
    h = mv.open_device("EXAM_GENERATE")
    for level in (0, 1024, 4095):
        mv.set_output(h, 0, level)
        assert mv.read_input(h, 0) == level


def test_counters_count_ten_simulated_minutes(card):
    h = mv.open_device("EXAM_COUNTER")
    mv.start_counters(h, range(4))
    mv.sim_advance_ms(10 * 60 * 1000)
    assert mv.sim_now_ns() == 600 * 10**9
    assert mv.latch_counters(h, range(4)) == [600000, 1200000, 1800000,
                                              2400000]


def test_data_callback_averages_each_block(card):
    h = mv.open_device("EXAM_GENERATE")
    mv.set_parameter(h, mv.MV_DEV_SIGNAL_KIND, text="constant")
    mv.set_parameter(h, mv.MV_DEV_SIGNAL_OFFSET, value=1234)
    acquisition = mv.BlockAcquisition(h, 2, 1000.0, 100)
    mv.sim_advance_ms(1000)  # the callback runs here, on this thread
    acquisition.stop()
    assert acquisition.averages == [1234.0] * 10
    mv.sim_advance_ms(1000)  # stopped: no block more
    assert len(acquisition.averages) == 10


@pytest.mark.parametrize("device, operation, run", [
    ("EXAM_GENERATE", "Mv_Get_SingleAcquisition",
     lambda h: mv.read_input(h, 2)),
    ("EXAM_COUNTER", "Mv_Load_Counter",
     lambda h: mv.latch_counters(h, range(4))),
])
def test_scripted_fault_is_reported(card, device, operation, run):
    h = mv.open_device(device)
    run(h)  # the first call succeeds
    mv.sim_add_fault(operation, 1, mv.MV_ERR_OVERRUN)
    with pytest.raises(mv.MvError) as raised:
        run(h)
    assert raised.value.code == mv.MV_ERR_OVERRUN
    assert raised.value.operation == operation
    assert raised.value.caption and raised.value.text
    journal = mv.sim_journal(operation)
    assert len(journal) == 2
    assert journal[-1].endswith("= 14 (overrun) [fault]")
