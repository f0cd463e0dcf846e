"""An open device of the card and every operation that takes its handle."""

from __future__ import annotations

import ctypes
import warnings
from types import TracebackType
from typing import Any, NamedTuple, Optional, SupportsIndex, Union

import numpy as np
import numpy.typing as npt

from . import _library, _registry
from ._registry import BlockCallback
from .constants import (COUNTERS, INPUT_CHANNELS, NAME_SIZE, OUTPUT_CHANNELS,
                        CounterStatus, Direction, ErrorCode, InfoFlag,
                        InputState, Irq, Scan)
from .errors import MvError, flag, in_range, int32, text, uint32

Samples = npt.NDArray[np.uint32]


class Info(NamedTuple):
    """An answer of the information operations: the number, the text and
    the InfoFlag bits saying which of the two the number defines (a name,
    asked with + INFO_NAME_OFFSET, is the text). A number the type does
    not define has flags 0."""

    value: float
    text: str
    flags: InfoFlag


def info_call(operation: str, *first: Any, number: SupportsIndex,
              function: Any = None) -> Info:
    """Calls one of the information operations (or function) of a
    number."""
    value = ctypes.c_double()
    buffer = ctypes.create_string_buffer(NAME_SIZE)
    flags = ctypes.c_int32()
    if function is None:
        function = getattr(_library.library(), operation)
    code = function(*first, int32(number, "number"), ctypes.byref(value),
                    buffer, ctypes.byref(flags))
    if code != 0:
        raise MvError(operation, code)
    return Info(value.value, buffer.value.decode("utf-8", "replace"),
                InfoFlag(flags.value))


def _channel(channel: SupportsIndex, channels: int) -> int:
    return in_range(channel, "channel", 0, channels - 1)


def _counter(counter: SupportsIndex) -> int:
    return in_range(counter, "counter", 0, COUNTERS - 1)


def _samples_argument(samples: npt.ArrayLike) -> Samples:
    """samples as a contiguous uint32 array, without a copy when they are
    one; ValueError for a value no 32-bit sample holds."""
    if isinstance(samples, np.ndarray) and samples.dtype == np.uint32:
        return np.ascontiguousarray(samples).reshape(-1)
    array = np.asarray(samples)
    if array.size == 0:
        return np.zeros(0, dtype=np.uint32)
    if array.dtype == np.bool_ or not np.issubdtype(array.dtype, np.integer):
        raise TypeError(f"samples must be integers, not {array.dtype}")
    low, high = int(array.min()), int(array.max())
    if low < 0 or high > 2**32 - 1:
        raise ValueError(f"samples hold {low if low < 0 else high}, "
                         "outside 0 to 4294967295")
    return np.ascontiguousarray(array, dtype=np.uint32).reshape(-1)


class Device:
    """A device of the card, opened by its registered name (Mv_Init_Driver)
    and closed by close() or at the end of a ``with`` block
    (Mv_Close_Driver)::

        with morvik_vez01.Device("EXAM_GENERATE") as device:
            device.set_ao(0, 2048)
            print(device.get_single_acquisition(0))

    Each method is the operation of morvik_vez01.h that its docstring
    names, with the handle filled in; out-values are returned, and a code
    other than 0 raises MvError. Channel, counter and switch arguments are
    checked against the ranges the header states before the card is
    called (ValueError; TypeError for what is not an integer), and every
    integer against its C type's range, so that nothing is cut to 32 bits.
    Methods may be called from several threads at once; none holds the
    interpreter lock while the card works or waits. Samples is a 1-D
    NumPy array of uint32.

    An exception raised by a data callback is kept and raised again by the
    next call of one of this device's methods (or of morvik_vez01.sim's
    advance functions, on whose thread a virtual clock runs the callback).
    Devices still open when the interpreter exits are stopped and closed
    first. The card closes every device at a reset (morvik_vez01.sim.reset);
    a Device of before then answers ErrorCode.INVALID_HANDLE.
    """

    def __init__(self, name: str) -> None:
        self._state: Optional[_registry.State] = None
        self.name = name
        encoded = text(name, "device name")
        handle = ctypes.c_int32()
        library = _library.library()
        code = library.Mv_Init_Driver(ctypes.byref(handle), encoded)
        if code != 0:
            raise MvError("Mv_Init_Driver", code)
        self._state = _registry.State(handle.value, name)
        _registry.register(self._state)
        self._library = library

    # ---- Device -------------------------------------------------------

    @property
    def handle(self) -> int:
        """The card's handle of the device."""
        assert self._state is not None
        return self._state.handle

    @property
    def closed(self) -> bool:
        """Whether close() (or a reset of the card) closed the device."""
        return self._state is None or not self._state.open

    def __repr__(self) -> str:
        state = "closed" if self.closed else f"handle {self.handle}"
        return f"<morvik_vez01.Device {self.name!r} {state}>"

    def __enter__(self) -> "Device":
        return self

    def __exit__(self, kind: Optional[type[BaseException]],
                 value: Optional[BaseException],
                 traceback: Optional[TracebackType]) -> None:
        self.close()

    def __del__(self) -> None:
        state = getattr(self, "_state", None)
        if state is None or not state.open:
            return
        warnings.warn(f"{self!r} was not closed", ResourceWarning,
                      stacklevel=2)
        if _registry.in_callback():
            return  # closed at exit: the card waits for this thread
        try:
            self.close()
        except MvError:
            pass  # nothing to report to in __del__
        except BaseException as error:  # noqa: B902 - a callback's
            with _registry.lock:
                _registry.unraised.append(error)

    def close(self) -> None:
        """Mv_Close_Driver: ends every activity of the device and closes
        it. Closing a closed device does nothing. Raises the exception a
        data callback left, after closing."""
        state = self._state
        if state is None or not state.open:
            return
        code = self._library.Mv_Close_Driver(state.handle)
        _registry.forget(state)
        if code not in (0, ErrorCode.INVALID_HANDLE):
            raise MvError("Mv_Close_Driver", code)
        self._raise_pending()

    def _raise_pending(self) -> None:
        state = self._state
        if state is not None and (state.error is not None or (
                state.request is not None
                and state.request.error is not None)):
            error = state.take_error()
            if error is not None:
                raise error

    def _call(self, operation: str, *arguments: Any) -> None:
        self._raise_pending()
        code = getattr(self._library, operation)(self.handle, *arguments)
        if code != 0:
            raise MvError(operation, code)

    def _out_u32(self, operation: str, *arguments: Any) -> int:
        value = ctypes.c_uint32()
        self._call(operation, *arguments, ctypes.byref(value))
        return value.value

    def get_parameters(self, number: SupportsIndex) -> Info:
        """Mv_Get_Parameters: the device's information or run-time setting
        of a number (a DeviceParameter, or a number of its type; + 10000
        for the name)."""
        self._raise_pending()
        return info_call("Mv_Get_Parameters", self.handle, number=number)

    def set_parameters(self, number: SupportsIndex,
                       value: Optional[float] = None,
                       text_value: Optional[str] = None) -> None:
        """Mv_Set_Parameters: changes a settable DeviceParameter (a number
        or a text, as the number says) until the device is closed."""
        number_value = (None if value is None
                        else ctypes.byref(ctypes.c_double(float(value))))
        self._call("Mv_Set_Parameters", int32(number, "number"),
                   number_value,
                   None if text_value is None else text(text_value, "text"))

    def visual_parameters(self) -> None:
        """Mv_Visual_Parameters: the card's administration window at this
        device; returns when the user closes it, or raises MvError (code
        20) when another thread closes the device or resets the card (the
        window is then closed). Never from a callback."""
        self._call("Mv_Visual_Parameters")

    # ---- Analog output ------------------------------------------------

    def config_generating(self, channel: SupportsIndex, enable: bool = True,
                          range_: SupportsIndex = 0,
                          source_channel: Optional[SupportsIndex] = None
                          ) -> None:
        """Mv_Config_Generating: output channel 0 or 1 on or off, fed from
        its own track (source_channel, default the channel itself)."""
        channel = _channel(channel, OUTPUT_CHANNELS)
        source = channel if source_channel is None else int32(
            source_channel, "source_channel")
        self._call("Mv_Config_Generating", channel, int32(range_, "range"),
                   source, flag(enable, "enable"))

    def config_timing_generating(self, rate: float) -> float:
        """Mv_Config_Timing_Generating: 1 to 500000 samples per second;
        returns the rate the card makes."""
        value, reserved = ctypes.c_double(float(rate)), ctypes.c_double()
        self._call("Mv_Config_Timing_Generating", ctypes.byref(value),
                   ctypes.byref(reserved))
        return value.value

    def config_generating_mode(self, mode: SupportsIndex = 2,
                               repeat: bool = False,
                               trigger: bool = False) -> None:
        """Mv_Config_Generating_Mode: mode 2 (memory); repeat loops the
        table, else it plays a stream; trigger starts it with
        start_acquisition."""
        self._call("Mv_Config_Generating_Mode", int32(mode, "mode"),
                   flag(repeat, "repeat"), flag(trigger, "trigger"))

    def set_buffer_data(self, samples: npt.ArrayLike) -> int:
        """Mv_Set_Buffer_Data: queues as many samples (codes 0 to 4095)
        as there is room for and returns that number. A uint32 array is
        passed without a copy."""
        array = _samples_argument(samples)
        accepted = ctypes.c_uint32()
        self._call("Mv_Set_Buffer_Data",
                   array.ctypes.data if array.size else None,
                   uint32(array.size, "count"), ctypes.byref(accepted))
        return accepted.value

    def get_generating_status(self, selector: SupportsIndex) -> int:
        """Mv_Get_Generating_Status: the GeneratingStatus count."""
        return self._out_u32("Mv_Get_Generating_Status",
                             int32(selector, "selector"))

    def start_generating(self) -> None:
        """Mv_Start_Generating."""
        self._call("Mv_Start_Generating")

    def stop_generating(self) -> None:
        """Mv_Stop_Generating."""
        self._call("Mv_Stop_Generating")

    def set_ao(self, channel: SupportsIndex, code: SupportsIndex) -> None:
        """Mv_Set_AO: output channel 0 or 1 holds a code, 0 to 4095."""
        self._call("Mv_Set_AO", _channel(channel, OUTPUT_CHANNELS),
                   uint32(code, "code"))

    # ---- Analog input -------------------------------------------------

    def config_acquisition(self, channel: SupportsIndex, enable: bool = True,
                           mode: SupportsIndex = 0,
                           range_: SupportsIndex = 0) -> None:
        """Mv_Config_Acquisition: input channel 0 to 7 on or off."""
        self._call("Mv_Config_Acquisition", int32(mode, "mode"),
                   int32(range_, "range"),
                   _channel(channel, INPUT_CHANNELS), flag(enable, "enable"))

    def config_timing_acquisition(self, rate: float) -> float:
        """Mv_Config_Timing_Acquisition: 1 to 500000 samples per second;
        returns the rate the card makes."""
        value, reserved = ctypes.c_double(float(rate)), ctypes.c_double()
        self._call("Mv_Config_Timing_Acquisition", ctypes.byref(value),
                   ctypes.byref(reserved))
        return value.value

    def start_acquisition(self, mode: SupportsIndex = 2) -> None:
        """Mv_Start_Acquisition: mode 2, continuous into the card's buffer
        of 1,048,576 samples."""
        self._call("Mv_Start_Acquisition", int32(mode, "mode"))

    def stop_acquisition(self) -> None:
        """Mv_Stop_Acquisition."""
        self._call("Mv_Stop_Acquisition")

    def start_buffer_data_request(self, callback: BlockCallback,
                                  block_length: SupportsIndex,
                                  channels: SupportsIndex = -1,
                                  sync: bool = False,
                                  copy: bool = False) -> None:
        """Mv_Start_Buffer_Data_Request (Mv_..._Sync with sync=True): the
        card hands its samples to callback(block) in blocks of
        block_length, on its own thread (with a virtual clock: on the
        thread that advances it). channels is a mask of the enabled
        channels, -1 for all.

        The block is a read-only uint32 array over the card's memory,
        valid only until the callback returns (the card fills the same
        memory with the next block): copy what is kept, or pass copy=True
        for a copy of each block. The package keeps the callback alive as
        long as the card may call it. An exception the callback raises is
        kept, the later blocks are dropped, and the exception is raised in
        the caller's thread by the next call of this device's methods."""
        if not callable(callback):
            raise TypeError("callback must be callable")
        state = self._state
        assert state is not None
        request = _registry.Request(self.name, callback, copy)
        operation = ("Mv_Start_Buffer_Data_Request_Sync" if sync
                     else "Mv_Start_Buffer_Data_Request")
        arguments = (request.c_callback, int32(channels, "channels"),
                     uint32(block_length, "block_length"), None)
        self._raise_pending()
        with _registry.lock:
            # Registered before the card may call it; restored if refused.
            previous, state.request = state.request, request
        code = getattr(self._library, operation)(self.handle, *arguments)
        if code != 0:
            with _registry.lock:
                state.request = previous
            raise MvError(operation, code)

    def stop_buffer_data_request(self) -> None:
        """Mv_Stop_Buffer_Data_Request: once it returns the callback is not
        called again. Raises the exception the callback left, if any."""
        state = self._state
        assert state is not None
        code = self._library.Mv_Stop_Buffer_Data_Request(self.handle)
        if code == 0:
            _registry.end_request(state)
        self._raise_pending()
        if code != 0:
            raise MvError("Mv_Stop_Buffer_Data_Request", code)

    def get_buffer_status(self) -> int:
        """Mv_Get_Buffer_Status: samples waiting in the input buffer. The
        first call after an overflow raises MvError OVERRUN, whose value
        is the level."""
        value = ctypes.c_uint32()
        self._raise_pending()
        code = self._library.Mv_Get_Buffer_Status(self.handle,
                                                  ctypes.byref(value))
        if code != 0:
            raise MvError("Mv_Get_Buffer_Status", code, value.value)
        return value.value

    def get_buffer_data(self, out: Union[Samples, SupportsIndex]) -> Samples:
        """Mv_Get_Buffer_Data (polling): up to len(out) waiting samples,
        oldest first, into the caller's array out (C-contiguous, writable,
        uint32), returned as the view out[:n] of those read; or, given a
        count, into a new array of that many at most."""
        if isinstance(out, np.ndarray):
            if (out.dtype != np.uint32 or out.ndim != 1
                    or not out.flags.c_contiguous or not out.flags.writeable):
                raise ValueError("out must be a writable, contiguous 1-D "
                                 "uint32 array")
            array = out
        else:
            array = np.empty(uint32(out, "count"), dtype=np.uint32)
        count = ctypes.c_uint32()
        self._call("Mv_Get_Buffer_Data",
                   array.ctypes.data if array.size else None,
                   uint32(array.size, "count"), ctypes.byref(count))
        return array[:count.value]

    def get_state_buffer_data_input(self) -> InputState:
        """Mv_Get_State_Buffer_Data_Input: the InputState bits; the query
        clears the overflow bit."""
        return InputState(self._out_u32("Mv_Get_State_Buffer_Data_Input"))

    def get_single_acquisition(self, channel: SupportsIndex) -> int:
        """Mv_Get_SingleAcquisition: one sample of input channel 0 to 7."""
        return self._out_u32("Mv_Get_SingleAcquisition",
                             _channel(channel, INPUT_CHANNELS))

    # ---- Digital I/O --------------------------------------------------

    def config_dio(self, port: SupportsIndex,
                   direction: SupportsIndex) -> None:
        """Mv_Config_DIO: a port as Direction.INPUT or OUTPUT (the type's
        catalogue number 1001 gives the ports)."""
        self._call("Mv_Config_DIO", int32(port, "port"),
                   in_range(direction, "direction", Direction.INPUT,
                            Direction.OUTPUT))

    def get_di(self, port: SupportsIndex) -> int:
        """Mv_Get_DI: what a port reads."""
        return self._out_u32("Mv_Get_DI", int32(port, "port"))

    def set_do(self, port: SupportsIndex, value: SupportsIndex) -> None:
        """Mv_Set_DO: drives an output port."""
        self._call("Mv_Set_DO", int32(port, "port"), uint32(value, "value"))

    # ---- Counters -----------------------------------------------------

    def start_counter(self, counter: SupportsIndex) -> None:
        """Mv_Start_Counter: marks counter 0 to 23 to start at the next
        save_start_stop_counter."""
        self._call("Mv_Start_Counter", _counter(counter))

    def stop_counter(self, counter: SupportsIndex) -> None:
        """Mv_Stop_Counter: marks a counter to stop."""
        self._call("Mv_Stop_Counter", _counter(counter))

    def save_start_stop_counter(self) -> None:
        """Mv_Save_StartStop_Counter: commits every mark at one instant."""
        self._call("Mv_Save_StartStop_Counter")

    def load_counter(self, mode: SupportsIndex = 0) -> None:
        """Mv_Load_Counter: mode 0 latches every counter at one instant."""
        self._call("Mv_Load_Counter", int32(mode, "mode"))

    def get_counter(self, counter: SupportsIndex,
                    latched: bool = True) -> int:
        """Mv_Get_Counter: the latched value (or the live one)."""
        return self._out_u32_counter("Mv_Get_Counter", counter,
                                     flag(latched, "latched"), 0)

    def _out_u32_counter(self, operation: str, counter: SupportsIndex,
                         *rest: int) -> int:
        value = ctypes.c_uint32()
        self._call(operation, _counter(counter), ctypes.byref(value), *rest)
        return value.value

    def set_counter(self, counter: SupportsIndex, value: SupportsIndex,
                    now: bool = True) -> None:
        """Mv_Set_Counter: loads a value now (mode 1) or keeps it for
        save_counter (now=False, mode 0)."""
        number = ctypes.c_uint32(uint32(value, "value"))
        self._call("Mv_Set_Counter", _counter(counter), ctypes.byref(number),
                   flag(now, "now"))

    def save_counter(self) -> None:
        """Mv_Save_Counter: loads every kept value at one instant."""
        self._call("Mv_Save_Counter")

    def set_counter_parameters(self, counter: SupportsIndex,
                               parameter: SupportsIndex,
                               value: SupportsIndex) -> None:
        """Mv_Set_Counter_Parameters: a CounterParameter, kept until
        save_counter_parameters."""
        self._call("Mv_Set_Counter_Parameters", _counter(counter),
                   int32(parameter, "parameter"), int32(value, "value"))

    def save_counter_parameters(self) -> None:
        """Mv_Save_Counter_Parameters: commits every kept parameter."""
        self._call("Mv_Save_Counter_Parameters")

    def load_counter_status(self) -> None:
        """Mv_Load_Counter_Status: latches every status word at once."""
        self._call("Mv_Load_Counter_Status")

    def get_counter_status(self, counter: SupportsIndex) -> CounterStatus:
        """Mv_Get_Counter_Status: the latched CounterStatus bits."""
        return CounterStatus(self._out_u32_counter("Mv_Get_Counter_Status",
                                                   counter))

    def config_scan_counter(self, counter: SupportsIndex,
                            mode: SupportsIndex = Scan.ON) -> None:
        """Mv_Config_ScanCounter: Scan.ON puts a counter into the scan read
        with get_buffer_data, Scan.OFF takes it out."""
        self._call("Mv_Config_ScanCounter", _counter(counter),
                   int32(mode, "mode"))

    # ---- Interrupts ---------------------------------------------------

    def config_ability_generate_irq(self, enable: bool,
                                    mask: SupportsIndex) -> None:
        """Mv_Config_Ability_Generate_IRQ: interrupts on or off, and the
        mask of Irq bits."""
        self._call("Mv_Config_Ability_Generate_IRQ", flag(enable, "enable"),
                   uint32(mask, "mask"))

    def config_irq_timer(self, frequency: float) -> float:
        """Mv_Config_IRQTimer: the interrupt timer's frequency, 3 to 1000
        Hz; returns the frequency the timer really runs at."""
        value, actual = ctypes.c_double(float(frequency)), ctypes.c_double()
        self._call("Mv_Config_IRQTimer", ctypes.byref(value),
                   ctypes.byref(actual))
        return actual.value

    def wait_for_irq(self, limit_ms: SupportsIndex) -> Optional[Irq]:
        """Mv_Wait_For_IRQ: waits up to limit_ms (card time) for an
        interrupt and returns its status word, or None when the limit
        passed. Other threads run meanwhile; MvError DEVICE_CLOSED when
        the device is closed while waiting."""
        status, flag_value = ctypes.c_uint32(), ctypes.c_uint32()
        self._call("Mv_Wait_For_IRQ", int32(limit_ms, "limit_ms"),
                   ctypes.byref(status), ctypes.byref(flag_value))
        return None if flag_value.value else Irq(status.value)

