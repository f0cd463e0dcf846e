"""Tests of the Python example's code against the simulated card, with the
package's pytest fixture simcard: each test starts from a card reset on the
virtual clock, so ten simulated minutes pass in a blink and every number is
exact.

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


def test_single_point_reads_back_the_output(simcard):
    device = simcard.open("EXAM_GENERATE")
    for level in (0, 1024, 4095):
        device.set_ao(0, level)
        assert device.get_single_acquisition(0) == level


@pytest.mark.simcard_config(COUNTER_RATES)
def test_counters_count_ten_simulated_minutes(simcard):
    device = simcard.open("EXAM_COUNTER")
    for counter in range(4):
        device.start_counter(counter)
    device.save_start_stop_counter()
    simcard.advance_s(600)
    device.load_counter()
    assert [device.get_counter(c) for c in range(4)] == [
        600000, 1200000, 1800000, 2400000]


def test_data_callback_averages_each_block(simcard):
    device = simcard.open("EXAM_GENERATE")
    device.set_parameters(mv.DeviceParameter.SIGNAL_KIND,
                          text_value="constant")
    device.set_parameters(mv.DeviceParameter.SIGNAL_OFFSET, 1234)
    averages = []
    device.config_acquisition(2)
    device.config_timing_acquisition(1000)
    device.start_buffer_data_request(
        lambda block: averages.append(block.mean()), 100)
    device.start_acquisition()
    simcard.advance_s(1)  # the callback runs here, on this thread
    device.stop_buffer_data_request()
    assert averages == [1234.0] * 10
    simcard.advance_s(1)  # stopped: no block more
    assert len(averages) == 10


@pytest.mark.parametrize("operation", ["Mv_Get_SingleAcquisition",
                                       "Mv_Set_AO"])
def test_scripted_fault_is_reported(simcard, operation):
    device = simcard.open("EXAM_GENERATE")
    simcard.add_fault(operation, 1, mv.ErrorCode.OVERRUN)
    with pytest.raises(mv.MvError) as raised:
        device.set_ao(0, 100)
        device.get_single_acquisition(0)
    assert raised.value.code == mv.ErrorCode.OVERRUN
    assert raised.value.operation == operation
    assert raised.value.caption and raised.value.text
    assert simcard.journal(operation)[-1].endswith("= 14 (overrun) [fault]")
