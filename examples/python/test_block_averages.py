"""The user's own tests of block_averages.py, on the simulated card with
the package's fixture simcard (virtual clock: ten minutes in a blink).

    pytest-3 test_block_averages.py
"""
import io

import pytest

import morvik_vez01 as mv
from block_averages import BlockAverager


def start_averaging(simcard, level):
    device = simcard.open("EXAM_GENERATE")
    mv.sim.set_input_signal(device, "constant", offset=level)
    out = io.StringIO()
    return BlockAverager(device, 2, 1000.0, 200, out), out


def test_ten_simulated_minutes(simcard):
    averager, out = start_averaging(simcard, 1234)
    for _ in range(600):
        simcard.advance_s(1)
        averager.poll()
    assert simcard.now_s() == 600
    assert averager.blocks == 3000
    assert averager.last_average == 1234.0
    assert out.getvalue().splitlines()[-1] == "block 3000: average 1234.0"


def test_an_overrun_is_reported(simcard):
    averager, _ = start_averaging(simcard, 2000)
    simcard.add_fault("Mv_Get_Buffer_Data", 3, mv.ErrorCode.OVERRUN)
    with pytest.raises(mv.MvError) as raised:
        for _ in range(10):
            simcard.advance_ms(500)
            averager.poll()
    assert raised.value.code == mv.ErrorCode.OVERRUN
    assert simcard.journal_count("Mv_Get_Buffer_Data") == 3
    assert simcard.journal("Mv_Get_Buffer_Data")[-1].endswith("[fault]")
