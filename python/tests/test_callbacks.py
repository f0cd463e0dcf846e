"""Data callbacks and interrupt waits: blocks as arrays, a callback that
raises, a callback whose device is forgotten, threads."""

from __future__ import annotations

import gc
import threading
import time

import numpy as np
import pytest

import morvik_vez01 as mv
from morvik_vez01 import sim


def start_constant_request(device, callback, level=1234, rate=1000,
                           block=100, **options):
    device.set_parameters(mv.DeviceParameter.SIGNAL_KIND,
                          text_value="constant")
    device.set_parameters(mv.DeviceParameter.SIGNAL_OFFSET, level)
    device.config_acquisition(2)
    device.config_timing_acquisition(rate)
    device.start_buffer_data_request(callback, block, **options)
    device.start_acquisition()


def test_blocks_arrive_as_read_only_views_or_copies(simcard):
    views, copies = [], []
    with mv.Device("EXAM_GENERATE") as device:
        start_constant_request(device, views.append)
        simcard.advance_ms(300)
        device.stop_buffer_data_request()
        simcard.advance_ms(300)  # stopped: no block more
    assert len(views) == 3
    assert all(not view.flags.writeable for view in views)
    with mv.Device("EXAM_GENERATE") as device:
        start_constant_request(device, copies.append, copy=True)
        simcard.advance_ms(300)
        device.stop_buffer_data_request()
    assert [block.dtype for block in copies] == [np.uint32] * 3
    assert all((block == 1234).all() and len(block) == 100
               for block in copies)


@pytest.mark.parametrize("sync", [False, True])
def test_delivered_block_reaches_the_callback(simcard, sync):
    seen = []
    with mv.Device("EXAM_GENERATE") as device:
        device.config_acquisition(0)
        device.start_buffer_data_request(lambda b: seen.append(b.tolist()),
                                         4, sync=sync)
        with pytest.raises(mv.MvError) as raised:  # one request at a time
            device.start_buffer_data_request(print, 4)
        assert raised.value.code == mv.ErrorCode.ALREADY_RUNNING
        sim.deliver_input_block(device, [1, 2, 3])
        sim.deliver_input_block(device, [])
    assert seen == [[1, 2, 3], []]
    assert sim.journal_count("Mv_Start_Buffer_Data_Request_Sync") == sync


def test_exception_in_callback_is_raised_at_the_next_call(simcard):
    blocks = []

    def callback(block):
        blocks.append(len(block))
        raise ZeroDivisionError("in the callback")

    with mv.Device("EXAM_GENERATE") as device:
        start_constant_request(device, callback)
        # The virtual clock runs the callback inside advance: it raises.
        with pytest.raises(ZeroDivisionError) as raised:
            simcard.advance_ms(500)
        assert "data callback of EXAM_GENERATE" in raised.value.__notes__[0]
        assert blocks == [100]  # later blocks were dropped
        device.get_buffer_status()  # raised once only
        device.stop_buffer_data_request()


def test_exception_in_real_time_callback_reaches_the_callers_thread(
        simcard):
    sim.use_real_clock(10.0)
    first = threading.Event()

    def callback(block):
        first.set()
        raise KeyError("kept")

    device = simcard.open("EXAM_GENERATE")
    start_constant_request(device, callback)
    assert first.wait(10)
    with pytest.raises(KeyError):
        device.get_buffer_status()
    device.stop_buffer_data_request()
    device.close()


def test_forgotten_device_keeps_its_callback_alive(simcard):
    # The card keeps calling the callback of a device that the program
    # dropped without stopping: the trampoline must not be freed.
    sim.use_real_clock(100.0)
    blocks = []
    device = mv.Device("EXAM_GENERATE")
    start_constant_request(device, blocks.append, copy=True)
    handle = device.handle
    with pytest.warns(ResourceWarning):
        del device
        gc.collect()
    # Its __del__ closed it: the card delivers nothing more.
    count = len(blocks)
    time.sleep(0.2)
    assert len(blocks) == count
    assert f"Mv_Close_Driver(h={handle})" in " ".join(sim.journal())


def test_callback_closing_its_own_request(simcard):
    with mv.Device("EXAM_GENERATE") as device:
        def callback(block):
            device.stop_buffer_data_request()

        start_constant_request(device, callback)
        simcard.advance_ms(1000)
        assert sim.input_state(device).blocks_delivered == 1
        assert not sim.input_state(device).request_active


def test_waiting_thread_does_not_block_the_interpreter(simcard):
    sim.use_real_clock(1.0)
    with mv.Device("EXAM_COUNTER") as device:
        answers = []
        waiter = threading.Thread(
            target=lambda: answers.append(device.wait_for_irq(20000)))
        waiter.start()
        deadline = time.monotonic() + 10
        while sim.waiting_calls(device) == 0:
            assert time.monotonic() < deadline
            time.sleep(0.001)
        # The main thread runs and calls the card while the thread waits.
        for _ in range(100):
            device.get_counter(0, latched=False)
        sim.raise_interrupt(device, mv.Irq.TIMER)
        waiter.join(10)
        assert answers == [mv.Irq.TIMER]


def test_close_wakes_a_waiting_thread(simcard):
    sim.use_real_clock(1.0)
    device = mv.Device("EXAM_COUNTER")
    errors = []

    def wait():
        try:
            device.wait_for_irq(20000)
        except mv.MvError as error:
            errors.append(error.code)

    waiter = threading.Thread(target=wait)
    waiter.start()
    while sim.waiting_calls(device) == 0:
        time.sleep(0.001)
    device.close()
    waiter.join(10)
    assert errors == [mv.ErrorCode.DEVICE_CLOSED]


def test_reset_forgets_devices_and_requests(simcard):
    device = mv.Device("EXAM_GENERATE")
    start_constant_request(device, lambda block: None)
    simcard.reset()
    assert device.closed
    with pytest.raises(mv.MvError) as raised:
        device.get_buffer_status()
    assert raised.value.code == mv.ErrorCode.INVALID_HANDLE


def test_advancing_from_inside_a_callback_is_refused(simcard):
    # The card answers BUSY inside the callback; the callback's MvError
    # reaches the advance that ran it.
    with mv.Device("EXAM_GENERATE") as device:
        start_constant_request(device, lambda block: simcard.advance_ms(1))
        with pytest.raises(mv.MvError) as raised:
            simcard.advance_ms(200)
        assert raised.value.code == mv.ErrorCode.BUSY
        assert raised.value.operation == "mvSimAdvanceMs"
        device.stop_buffer_data_request()
