"""Every operation of morvik_vez01.h through the package: its main path
against the simulated card, and its errors."""

from __future__ import annotations

import numpy as np
import pytest

import morvik_vez01 as mv
from morvik_vez01 import sim

COUNTER_RATES = """
[[device]]
name = "EXAM_COUNTER"
type = "MV-CT24"
counter_rates = [1000, 2000, 3000, 4000]
"""


@pytest.fixture
def generate(simcard: object) -> mv.Device:
    with mv.Device("EXAM_GENERATE") as device:
        yield device


@pytest.fixture
def counter(simcard: object) -> mv.Device:
    with mv.Device("EXAM_COUNTER") as device:
        yield device


def test_open_close_and_context_manager(simcard):
    with mv.Device("EXAM_GENERATE") as device:
        assert not device.closed and device.handle > 0
        with pytest.raises(mv.MvError) as busy:
            mv.Device("EXAM_GENERATE")
        assert busy.value.code == mv.ErrorCode.DEVICE_BUSY
    assert device.closed
    device.close()  # a second close does nothing
    assert sim.journal_count("Mv_Close_Driver") == 1
    with pytest.raises(mv.MvError) as closed:
        device.set_ao(0, 1)
    assert closed.value.name == "MV_ERR_INVALID_HANDLE"


def test_error_carries_code_name_and_the_cards_czech_texts(simcard):
    with pytest.raises(mv.MvError) as raised:
        mv.Device("NO_SUCH_DEVICE")
    error = raised.value
    assert error.code == mv.ErrorCode.UNKNOWN_DEVICE == 1
    assert error.name == "MV_ERR_UNKNOWN_DEVICE"
    assert error.operation == "Mv_Init_Driver"
    assert (error.caption, error.text) == mv.error_message(1)
    table = {entry.code: entry for entry in sim.error_table()}
    assert (error.caption, error.text) == (table[1].caption, table[1].text)
    assert error.caption in str(error) and error.text in str(error)
    # Every code the card has is in the enumeration, with its texts.
    assert set(table) == {int(code) for code in mv.ErrorCode}


def test_embedded_nul_and_wrong_types_are_refused(simcard):
    with pytest.raises(ValueError, match="NUL"):
        mv.Device("EXAM_GENERATE\0x")
    with pytest.raises(TypeError):
        mv.Device(b"EXAM_GENERATE")  # type: ignore[arg-type]
    assert sim.journal_count() == 0


@pytest.mark.parametrize("call, message", [
    (lambda d: d.get_single_acquisition(2**32), "channel"),
    (lambda d: d.get_single_acquisition(8), "channel"),
    (lambda d: d.get_single_acquisition(-1), "channel"),
    (lambda d: d.set_ao(0, 2**32 + 5), "code"),
    (lambda d: d.set_ao(2, 5), "channel"),
    (lambda d: d.config_acquisition(0, enable=2), "enable"),
    (lambda d: d.get_di(2**31), "port"),
    (lambda d: d.start_counter(24), "counter"),
    (lambda d: d.set_buffer_data([1, -1]), "samples"),
    (lambda d: d.set_buffer_data([2**32]), "samples"),
])
def test_out_of_range_arguments_raise_before_the_call(generate, call,
                                                      message):
    before = sim.journal_count()
    with pytest.raises(ValueError, match=message):
        call(generate)
    assert sim.journal_count() == before


def test_non_integers_raise_type_error(generate):
    for value in (1.5, "1", True):
        with pytest.raises(TypeError):
            generate.set_ao(0, value)  # type: ignore[arg-type]
    with pytest.raises(TypeError):
        generate.set_buffer_data(np.array([1.0, 2.0]))


def test_information_without_handle(simcard):
    assert mv.driver_version() == mv.DRIVER_VERSION == 0x0107
    assert mv.device_types() == ["MV-MF01", "MV-CT24"]
    assert mv.number_of_types() == 2
    assert mv.device_names() == ["EXAM_GENERATE", "EXAM_COUNTER"]
    version = mv.type_info("MV-MF01", mv.Catalogue.DRIVER_VERSION)
    assert version.value == pytest.approx(1.07) and version.text == "1.07"
    assert version.flags == mv.InfoFlag.NUMBER | mv.InfoFlag.TEXT
    assert mv.type_info("MV-MF01", 4 + mv.INFO_NAME_OFFSET).text == \
        "Verze ovladače"
    assert mv.device_info("EXAM_GENERATE", mv.DeviceParameter.TYPE).text \
        == "MV-MF01"
    assert mv.type_info("MV-MF01", 9999).flags == 0
    for call, code in [(lambda: mv.device_type(2), 23),
                       (lambda: mv.device_name(5), 6),
                       (lambda: mv.type_info("NONE", 1), 21),
                       (lambda: mv.type_info("MV-MF01", 20001), 22),
                       (lambda: mv.device_info("NONE", 1), 1)]:
        with pytest.raises(mv.MvError) as raised:
            call()
        assert raised.value.code == code


def test_visual_operations_without_a_display(generate, monkeypatch):
    monkeypatch.delenv("DISPLAY", raising=False)
    monkeypatch.delenv("WAYLAND_DISPLAY", raising=False)
    for call in (mv.visual_administrate, generate.visual_parameters):
        with pytest.raises(mv.MvError) as raised:
            call()
        assert raised.value.code == mv.ErrorCode.NO_DISPLAY


def test_parameters_read_and_set(generate):
    kind = generate.get_parameters(mv.DeviceParameter.SIGNAL_KIND)
    assert kind.text == "sine" and kind.flags == mv.InfoFlag.TEXT
    generate.set_parameters(mv.DeviceParameter.SIGNAL_KIND,
                            text_value="constant")
    generate.set_parameters(mv.DeviceParameter.SIGNAL_OFFSET, 1234)
    assert generate.get_single_acquisition(2) == 1234
    with pytest.raises(mv.MvError) as raised:
        generate.set_parameters(mv.DeviceParameter.NAME, text_value="X")
    assert raised.value.code == mv.ErrorCode.READ_ONLY


def test_single_points_and_digital_ports(generate):
    for level in (0, 1024, 4095):
        generate.set_ao(0, level)
        assert generate.get_single_acquisition(0) == level
    with pytest.raises(mv.MvError) as raised:
        generate.set_ao(0, 4096)
    assert raised.value.code == mv.ErrorCode.SAMPLE_RANGE
    generate.config_dio(0, mv.Direction.OUTPUT)
    generate.set_do(0, 0xA5)
    assert generate.get_di(0) == 0xA5
    assert generate.get_di(1) == 0xA5  # port 1 reads its partner
    for call, code in [(lambda: generate.set_do(1, 1), 30),
                       (lambda: generate.set_do(0, 256), 31),
                       (lambda: generate.get_di(9), 29)]:
        with pytest.raises(mv.MvError) as raised:
            call()
        assert raised.value.code == code


def test_generating_a_stream(generate):
    generate.config_generating(0)
    assert generate.config_timing_generating(1000) == 1000
    generate.config_generating_mode(2, repeat=False)
    with pytest.raises(mv.MvError) as raised:
        generate.start_generating()
    assert raised.value.code == mv.ErrorCode.NO_DATA
    samples = np.arange(500, dtype=np.uint32)
    assert generate.set_buffer_data(samples) == 500
    assert generate.get_generating_status(
        mv.GeneratingStatus.BUFFER_LEVEL) == 500
    generate.start_generating()
    sim.advance_ms(100)
    assert generate.get_generating_status(mv.GeneratingStatus.PLAYED) == 100
    assert sim.output_state(generate).running
    assert sim.output_code(generate, 0) == 100
    generate.stop_generating()
    with pytest.raises(mv.MvError) as raised:
        generate.set_buffer_data([5000])
    assert raised.value.code == mv.ErrorCode.SAMPLE_RANGE


def test_polling_into_the_callers_array(generate):
    sim.set_input_signal(generate, "constant", offset=777)
    generate.config_acquisition(2)
    generate.config_timing_acquisition(10000)
    generate.start_acquisition()
    sim.advance_ms(10)
    assert generate.get_buffer_status() == 101  # at 0 ms and every 0.1
    state = generate.get_state_buffer_data_input()
    assert mv.InputState.RUNNING in state and mv.InputState.DATA in state
    out = np.zeros(64, dtype=np.uint32)
    taken = generate.get_buffer_data(out)
    assert taken.base is out and len(taken) == 64
    assert (out == 777).all()
    assert len(generate.get_buffer_data(1000)) == 37
    with pytest.raises(ValueError):
        generate.get_buffer_data(np.zeros(4, dtype=np.int64))
    with pytest.raises(mv.MvError) as raised:
        generate.get_single_acquisition(2)
    assert raised.value.code == mv.ErrorCode.IN_USE
    generate.stop_acquisition()


def test_overflow_answer_keeps_the_level(generate):
    generate.config_acquisition(0)
    generate.config_timing_acquisition(500000)
    generate.start_acquisition()
    sim.advance_ms(3000)  # more than the buffer of 1,048,576 samples
    with pytest.raises(mv.MvError) as raised:
        generate.get_buffer_status()
    assert raised.value.code == mv.ErrorCode.OVERRUN
    assert raised.value.value == 1048576
    assert generate.get_buffer_status() == 1048576


@pytest.mark.simcard_config(COUNTER_RATES)
def test_counters(counter):
    for number in range(4):
        counter.start_counter(number)
    counter.save_start_stop_counter()
    sim.advance_ms(1000)
    counter.load_counter()
    assert [counter.get_counter(n) for n in range(4)] == [
        1000, 2000, 3000, 4000]
    counter.set_counter(0, 5)
    assert counter.get_counter(0, latched=False) == 5
    counter.set_counter(1, 7, now=False)
    counter.save_counter()
    assert sim.counter_value(counter, 1) == 7
    counter.stop_counter(0)
    counter.save_start_stop_counter()
    assert not sim.counter_running(counter, 0)
    counter.set_counter_parameters(2, mv.CounterParameter.CMP0, 100)
    counter.save_counter_parameters()
    assert sim.counter_parameter(counter, 2, mv.CounterParameter.CMP0) == 100
    counter.load_counter_status()
    assert mv.CounterStatus.RUNNING in counter.get_counter_status(1)
    with pytest.raises(mv.MvError) as raised:
        counter.set_counter_parameters(0, 99, 1)
    assert raised.value.code == mv.ErrorCode.INVALID_PARAMETER
    with pytest.raises(mv.MvError) as raised:
        counter.load_counter(1)
    assert raised.value.code == mv.ErrorCode.INVALID_ARGUMENT


def test_counter_scan_and_timer(counter):
    counter.set_counter(3, 0)
    counter.start_counter(3)
    counter.save_start_stop_counter()
    sim.set_counter_rate(counter, 3, 1000)
    counter.config_scan_counter(3, mv.Scan.ON)
    assert counter.config_irq_timer(10) == pytest.approx(10)
    counter.config_ability_generate_irq(True, mv.Irq.TIMER)
    sim.advance_ms(300)
    values = counter.get_buffer_data(16)
    assert list(values) == [100, 200, 300]
    with pytest.raises(mv.MvError) as raised:
        counter.config_scan_counter(3, 5)
    assert raised.value.code == mv.ErrorCode.INVALID_MODE
    with pytest.raises(mv.MvError) as raised:
        counter.config_irq_timer(2000)
    assert raised.value.code == mv.ErrorCode.INVALID_VALUE


def test_wait_for_irq(counter):
    counter.config_irq_timer(100)
    counter.config_ability_generate_irq(True, mv.Irq.TIMER)
    assert counter.wait_for_irq(0) is None  # nothing due yet
    sim.advance_ms(10)
    assert counter.wait_for_irq(0) == mv.Irq.TIMER
    sim.raise_interrupt(counter, mv.Irq.comparator(1, 1))
    assert sim.pending_interrupts(counter) == 1
    assert counter.wait_for_irq(0) == mv.Irq.comparator(1, 1) == 1 << 13
    assert sim.interrupt_counts(counter).taken == 2
    with pytest.raises(mv.MvError) as raised:
        counter.config_ability_generate_irq(True, 0x1)
    assert raised.value.code == mv.ErrorCode.INVALID_ARGUMENT


def test_operations_the_type_lacks(counter):
    with pytest.raises(mv.MvError) as raised:
        counter.set_ao(0, 1)
    assert raised.value.code == mv.ErrorCode.NOT_SUPPORTED
