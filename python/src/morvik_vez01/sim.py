"""The simulated card's scripting interface (morvik_vez01_sim.h), for a
program's tests: reset the card to TOML text, drive its clock, make chosen
calls fail or answer other out-values, read the journal of every call, and
look into a device.

Only the simulated library has these functions; with another driver each
raises NotSimulatedCardError. A function that answers a code other than 0
raises MvError; a refused configuration raises ConfigError with the
card's reason.
"""

from __future__ import annotations

import ctypes
import enum
from dataclasses import dataclass
from typing import Any, Callable, NamedTuple, Optional, SupportsIndex

import numpy.typing as npt

from . import _library, _registry
from .constants import ERROR_TEXT_SIZE
from .device import Device, Info, _samples_argument, info_call
from .errors import MvError, in_range, int32, text, uint32


class ConfigError(ValueError):
    """The card refused a configuration (its code 24); the message is the
    card's reason, "file:line: key: message"."""


def _function(name: str) -> Any:
    return _library.sim_function(name)


def _check(name: str, code: int) -> None:
    if code != 0:
        raise MvError(name, code)


def _copied_text(call: Callable[[Any, int], Any]) -> str:
    """The whole text of a function that copies into a buffer and answers
    the text's length."""
    size = 256
    while True:
        buffer = ctypes.create_string_buffer(size)
        length = int(call(buffer, size))
        if length < size:
            return buffer.value.decode("utf-8", "replace")
        size = length + 1


def _optional_text(value: Optional[str], what: str) -> Optional[bytes]:
    return None if value is None else text(value, what)


def _after_reset(code: int, error: Any) -> None:
    # Every device is closed, whatever the answer.
    _registry.forget_all()
    if code != 0:
        raise ConfigError(error.value.decode("utf-8", "replace")
                          or f"the configuration was refused ({code})")


# ---- Configuration ----------------------------------------------------

def reset(toml: Optional[str] = None) -> None:
    """mvSimReset: closes every device, ends every activity, clears the
    journal and every rule, and loads the built-in configuration, or TOML
    text on top of it (its clock: real time unless it says otherwise)."""
    error = ctypes.create_string_buffer(ERROR_TEXT_SIZE)
    code = _function("mvSimReset")(_optional_text(toml, "toml"), error,
                                   ERROR_TEXT_SIZE)
    _after_reset(code, error)


def reset_from_environment() -> None:
    """mvSimResetFromEnvironment: the configuration the library reads on
    its own (MORVIK_VEZ01_CONFIG, the user's file, the built-in one)."""
    error = ctypes.create_string_buffer(ERROR_TEXT_SIZE)
    code = _function("mvSimResetFromEnvironment")(error, ERROR_TEXT_SIZE)
    _after_reset(code, error)


def reset_as_file(toml: str, file: str) -> None:
    """mvSimResetAsFile: as reset with text read as if from file (errors
    name it, relative paths are taken from its folder)."""
    error = ctypes.create_string_buffer(ERROR_TEXT_SIZE)
    code = _function("mvSimResetAsFile")(text(toml, "toml"),
                                         text(file, "file"), error,
                                         ERROR_TEXT_SIZE)
    _after_reset(code, error)


def config_file_path() -> str:
    """mvSimConfigFilePath: the file reset_from_environment reads ("" for
    the built-in configuration)."""
    return _copied_text(_function("mvSimConfigFilePath"))


def user_config_file_path() -> str:
    """mvSimUserConfigFilePath: the user's own file, existing or not."""
    return _copied_text(_function("mvSimUserConfigFilePath"))


def is_valid_device_name(name: str) -> bool:
    """mvSimIsValidDeviceName: whether the card accepts a device name."""
    return bool(_function("mvSimIsValidDeviceName")(text(name, "name")))


def open_devices() -> int:
    """mvSimOpenDevices: how many devices this process has open now (a
    reset would close them)."""
    return int(_function("mvSimOpenDevices")())


def unplug(name: str) -> None:
    """mvSimUnplug: takes the registered device away as a card pulled out
    of its socket: its activity ends and every call on its handle, and
    opening it, raise MvError with code 38 (DEVICE_REMOVED) until
    replug(). A data request's callback gets an empty block last."""
    _check("mvSimUnplug", _function("mvSimUnplug")(text(name, "name")))


def replug(name: str) -> None:
    """mvSimReplug: gives the device back; opening it works again, while
    the handles of the device that went away keep raising code 38."""
    _check("mvSimReplug", _function("mvSimReplug")(text(name, "name")))


def is_unplugged(name: str) -> bool:
    """mvSimIsUnplugged: whether the device is unplugged now."""
    return bool(_function("mvSimIsUnplugged")(text(name, "name")))


def device_settings_error(name: str) -> str:
    """mvSimDeviceSettingsError: what opening a registered device would
    find wrong in its settings; "" when nothing."""
    encoded = text(name, "name")
    return _copied_text(lambda buffer, size: _function(
        "mvSimDeviceSettingsError")(encoded, buffer, size))


# ---- Schema --------------------------------------------------------------

def version() -> int:
    """mvSimVersion: the scripting interface's version of the loaded
    library (1 for a library older than the function)."""
    function = getattr(_library.library(), "mvSimVersion", None)
    if function is None:
        _library.sim_function("mvSimReset")  # not the simulated card?
        return 1
    return int(function())


class SettingForm(enum.IntEnum):
    """The form of a setting's value (MV_SIM_FORM_*)."""

    TABLE = 1
    TEXT = 2
    CHOICE = 3
    NUMBER = 4
    WHOLE = 5
    FLAG = 6
    PATH = 7
    NUMBERS = 8
    WIRE = 9
    OPERATION = 10
    OUT_VALUE = 11


class SettingKinds(enum.IntFlag):
    """The device kinds a device setting applies to (MV_SIM_KIND_*)."""

    MULTIFUNCTION = 1
    COUNTER = 2


class SettingVerdict(enum.IntEnum):
    """What check_setting found (MV_SIM_VALUE_*)."""

    ACCEPTED = 0
    UNKNOWN_KEY = 1
    WRONG_FORM = 2
    OUT_OF_RANGE = 3
    MISSING = 4


@dataclass(frozen=True)
class Setting:
    """One key of the card's configuration as the card describes it
    (MvSimKey): its name ("card.speed"), form, the device kinds that have
    it, whether its table needs it, its range (min and max; 0, 0 for
    none), the most items of a NUMBERS key, the choices of a CHOICE key,
    the value in force when not written (as the file writes it; "" for
    none), its help (Czech) and its rule in English and Czech."""

    name: str
    form: SettingForm
    kinds: SettingKinds
    required: bool
    min: float
    max: float
    max_items: int
    choices: list[str]
    fallback: str
    help: str
    rule: str
    rule_czech: str


def _setting(key: Any) -> Setting:
    def decoded(value: Optional[bytes]) -> str:
        return value.decode("utf-8", "replace") if value else ""

    choices = decoded(key.choices)
    return Setting(decoded(key.name), SettingForm(key.form),
                   SettingKinds(key.kinds), bool(key.required), key.min,
                   key.max, key.maxItems, choices.split("|") if choices
                   else [], decoded(key.fallback), decoded(key.help),
                   decoded(key.rule), decoded(key.ruleCzech))


def settings() -> list[Setting]:
    """mvSimKeyEntry: every key of the configuration, sections first."""
    function = _function("mvSimKeyEntry")
    key = _library.MvSimKey()
    found: list[Setting] = []
    while function(len(found), ctypes.byref(key)) == 0:
        found.append(_setting(key))
    return found


def find_setting(name: str) -> Setting:
    """mvSimFindKey: the key of that name ("device.input.amplitude");
    MvError INVALID_ARGUMENT for a name the file does not have."""
    key = _library.MvSimKey()
    _check("mvSimFindKey", _function("mvSimFindKey")(
        text(name, "name"), ctypes.byref(key)))
    return _setting(key)


def check_setting(name: str, value: Optional[str]
                  ) -> tuple[SettingVerdict, str]:
    """mvSimCheckValue: the card's verdict on a key's value written as in
    the file ("0.5", '"sine"', "[1, 2]"; None: not written), and its
    reason ("" when accepted)."""
    reason = ctypes.create_string_buffer(ERROR_TEXT_SIZE)
    verdict = _function("mvSimCheckValue")(
        text(name, "name"), _optional_text(value, "value"), reason,
        ERROR_TEXT_SIZE)
    return (SettingVerdict(verdict),
            reason.value.decode("utf-8", "replace"))


def out_values(operation: str) -> list[str]:
    """mvSimOutValues: the out-values of an operation that add_override
    may replace ("outValue", ...); [] for none or an unknown name."""
    encoded = text(operation, "operation")
    return _copied_text(lambda buffer, size: _function("mvSimOutValues")(
        encoded, buffer, size)).split()


# ---- Checking a configuration -------------------------------------------

def check_config(toml: Optional[str], file: Optional[str] = None) -> str:
    """mvSimCheckConfig: the card's whole verdict on a configuration text
    (None: the built-in one) read as if from file, without resetting: ""
    when it is sound, else the first reason ("file:line: key: message")."""
    error = ctypes.create_string_buffer(ERROR_TEXT_SIZE)
    code = _function("mvSimCheckConfig")(
        _optional_text(toml, "toml"), _optional_text(file, "file"), error,
        ERROR_TEXT_SIZE)
    if code == 0:
        return ""
    return (error.value.decode("utf-8", "replace")
            or f"the configuration was refused ({code})")


class ConfigDevice(NamedTuple):
    """A device of a checked configuration, its type and its type's kind
    ("multifunction" or "counter")."""

    name: str
    type: str
    kind: str


class CheckedConfig:
    """A configuration read and checked as a reset would read it, without
    resetting (mvSimConfigLoad; freed by close() or at the end of a
    ``with`` block). ConfigError when the card refuses the text."""

    def __init__(self, toml: Optional[str], file: Optional[str] = None):
        error = ctypes.create_string_buffer(ERROR_TEXT_SIZE)
        pointer = ctypes.c_void_p()
        code = _function("mvSimConfigLoad")(
            _optional_text(toml, "toml"), _optional_text(file, "file"),
            ctypes.byref(pointer), error, ERROR_TEXT_SIZE)
        if code != 0 or not pointer.value:
            raise ConfigError(error.value.decode("utf-8", "replace")
                              or f"the configuration was refused ({code})")
        self._config: Optional[int] = pointer.value

    def __enter__(self) -> "CheckedConfig":
        return self

    def __exit__(self, *exception: object) -> None:
        self.close()

    def __del__(self) -> None:
        try:
            self.close()
        except Exception:  # noqa: BLE001 - the interpreter may be ending
            pass

    def close(self) -> None:
        """mvSimConfigFree."""
        config, self._config = getattr(self, "_config", None), None
        if config:
            _function("mvSimConfigFree")(config)

    def _pointer(self) -> int:
        if not self._config:
            raise ValueError("the checked configuration is closed")
        return self._config

    def devices(self) -> list[ConfigDevice]:
        """mvSimConfigDevice: every device, in the configuration's order."""
        entry = _library.MvSimDeviceEntry()
        found: list[ConfigDevice] = []
        function = _function("mvSimConfigDevice")
        while function(self._pointer(), len(found), ctypes.byref(entry)) == 0:
            found.append(ConfigDevice(entry.name.decode(), entry.type.decode(),
                                      entry.kind.decode()))
        return found

    def types(self) -> dict[str, str]:
        """mvSimConfigType: every type's name and kind."""
        entry = _library.MvSimTypeEntry()
        found: dict[str, str] = {}
        function = _function("mvSimConfigType")
        while function(self._pointer(), len(found), ctypes.byref(entry)) == 0:
            found[entry.name.decode()] = entry.kind.decode()
        return found

    def type_info(self, type_name: str, number: SupportsIndex) -> Info:
        """mvSimConfigTypeInfo: a type's catalogue entry, as type_info
        answers it from this configuration."""
        return info_call("mvSimConfigTypeInfo", self._pointer(),
                         text(type_name, "type name"), number=number,
                         function=_function("mvSimConfigTypeInfo"))

    def device_error(self, name: str) -> str:
        """mvSimConfigDeviceError: what opening the device would find wrong
        in its settings; "" when nothing."""
        encoded = text(name, "name")
        return _copied_text(lambda buffer, size: _function(
            "mvSimConfigDeviceError")(self._pointer(), encoded, buffer, size))


# ---- Clock --------------------------------------------------------------

def use_virtual_clock() -> None:
    """mvSimUseVirtualClock: time stands still until advance_* moves it."""
    _function("mvSimUseVirtualClock")()


def use_real_clock(speed: float = 1.0) -> None:
    """mvSimUseRealClock: real time, speed times as fast as the wall clock
    (within the range of the file's card.speed, which
    find_setting("card.speed") gives)."""
    _check("mvSimUseRealClock", _function("mvSimUseRealClock")(float(speed)))


def _raise_callback_errors() -> None:
    errors = _registry.pending_errors()
    if errors:
        raise errors[0]


def advance_ns(nanoseconds: SupportsIndex) -> None:
    """mvSimAdvanceNs: moves the virtual clock forward and runs what falls
    due on the way on this thread, data callbacks included; then raises
    the first exception a data callback raised."""
    code = _function("mvSimAdvanceNs")(
        in_range(nanoseconds, "nanoseconds", -2**63, 2**63 - 1))
    _raise_callback_errors()
    _check("mvSimAdvanceNs", code)


def advance_ms(milliseconds: float) -> None:
    """mvSimAdvanceMs: as advance_ns, in milliseconds."""
    code = _function("mvSimAdvanceMs")(float(milliseconds))
    _raise_callback_errors()
    _check("mvSimAdvanceMs", code)


def now_ns() -> int:
    """mvSimNowNs: the card's time since the clock was switched or the
    card reset."""
    return int(_function("mvSimNowNs")())


# ---- Journal ------------------------------------------------------------

def journal_count(operation: Optional[str] = None) -> int:
    """mvSimJournalCount: the calls of an operation, or of every one."""
    return int(_function("mvSimJournalCount")(
        _optional_text(operation, "operation")))


def journal(operation: Optional[str] = None) -> list[str]:
    """mvSimJournalText: the journal's lines (of one operation's calls, or
    of every call), in call order, each "SEQ TIME tTHREAD OPERATION(ARGS)
    = RESULT ..."."""
    name = _optional_text(operation, "operation")
    return _copied_text(lambda buffer, size: _function("mvSimJournalText")(
        name, buffer, size)).splitlines()


def clear_journal() -> None:
    """mvSimClearJournal."""
    _function("mvSimClearJournal")()


# ---- Faults and overrides -----------------------------------------------

def add_fault(operation: str, call: SupportsIndex = 1,
              code: SupportsIndex = 0) -> None:
    """mvSimAddFault: the operation's call number call (1 the next, 0
    every call; "*" every operation) fails with code (0 stands for
    SIMULATED_FAULT) and does nothing."""
    _check("mvSimAddFault", _function("mvSimAddFault")(
        text(operation, "operation"), uint32(call, "call"),
        int32(code, "code")))


def add_skip(operation: str, call: SupportsIndex = 1) -> None:
    """mvSimAddSkip (version 5): the operation's call number call (1 the
    next, 0 every call; "*" every operation) answers 0 without the card
    doing anything: its out-values keep what the caller passed unless an
    override gives them a value."""
    _check("mvSimAddSkip", _function("mvSimAddSkip")(
        text(operation, "operation"), uint32(call, "call")))


def add_override(operation: str, call: SupportsIndex, out: str,
                 value: float) -> None:
    """mvSimAddOverride(Real): the call runs, and its out-value named out
    ("outValue") reads value (an int, or a float for a double out-value)."""
    arguments = (text(operation, "operation"), uint32(call, "call"),
                 text(out, "out"))
    if isinstance(value, float):
        _check("mvSimAddOverrideReal",
               _function("mvSimAddOverrideReal")(*arguments, value))
    else:
        _check("mvSimAddOverride", _function("mvSimAddOverride")(
            *arguments, in_range(value, "value", -2**63, 2**63 - 1)))


def clear_script() -> None:
    """mvSimClearScript: drops every fault and override rule."""
    _function("mvSimClearScript")()


# ---- Error table --------------------------------------------------------

class ErrorEntry(NamedTuple):
    """One code of the card's error table."""

    code: int
    caption: str
    text: str


def error_table() -> list[ErrorEntry]:
    """mvSimErrorEntry: every code with its Czech caption and text."""
    entries: list[ErrorEntry] = []
    entry = _library.MvSimError()
    function = _function("mvSimErrorEntry")
    while function(len(entries), ctypes.byref(entry)) == 0:
        entries.append(ErrorEntry(entry.code, entry.caption.decode(),
                                  entry.text.decode()))
    return entries


# ---- Analog output and input --------------------------------------------

@dataclass(frozen=True)
class OutputState:
    """mvSimOutputState: the analog output's state."""

    running: bool
    armed: bool
    repeated: bool
    played: int
    queued: int
    taken: int
    underruns: int


@dataclass(frozen=True)
class InputState:
    """mvSimInputState: the analog input's state."""

    running: bool
    request_active: bool
    acquired: int
    pending: int
    blocks_delivered: int
    samples_lost: int


@dataclass(frozen=True)
class InterruptCounts:
    """mvSimInterruptCounts: raised = taken + pending + merged."""

    raised: int
    taken: int
    merged: int


def _struct(name: str, device: Device, structure: Any) -> Any:
    _check(name, _function(name)(device.handle, ctypes.byref(structure)))
    return structure


def output_state(device: Device) -> OutputState:
    """mvSimOutputState of a multifunction device."""
    s = _struct("mvSimOutputState", device, _library.MvSimOutputState())
    return OutputState(bool(s.running), bool(s.armed), bool(s.repeated),
                       s.played, s.queued, s.taken, s.underruns)


def _out(name: str, kind: Any, *arguments: Any) -> Any:
    value = kind()
    _check(name, _function(name)(*arguments, ctypes.byref(value)))
    return value.value


def output_code(device: Device, channel: SupportsIndex) -> int:
    """mvSimOutputCode: the code output channel 0 or 1 presents now."""
    return int(_out("mvSimOutputCode", ctypes.c_uint32, device.handle,
                    int32(channel, "channel")))


def set_input_signal(device: Device, kind: str, amplitude: float = 0.0,
                     offset: float = 0.0, frequency: float = 0.0,
                     seed: SupportsIndex = 0) -> None:
    """mvSimSetInputSignal: the test signal, "sine", "constant" or
    "noise"."""
    signal = _library.MvSimInputSignal(
        text(kind, "kind"), float(amplitude), float(offset),
        float(frequency), in_range(seed, "seed", 0, 2**64 - 1))
    _check("mvSimSetInputSignal", _function("mvSimSetInputSignal")(
        device.handle, ctypes.byref(signal)))


def set_channel_signal(device: Device, channel: SupportsIndex, kind: str,
                       amplitude: float = 0.0, offset: float = 0.0,
                       frequency: float = 0.0, phase: float = 0.0,
                       seed: SupportsIndex = 0) -> None:
    """mvSimSetChannelSignal: input channel 0-7's own signal, kept over
    set_input_signal: "sine", "square", "triangle", "sawtooth", "constant"
    or "noise", at a phase in degrees at card time 0 (MvError 6 for another
    kind or a value out of range, 7 for another channel)."""
    signal = _library.MvSimChannelSignal(
        text(kind, "kind"), float(amplitude), float(offset),
        float(frequency), float(phase), in_range(seed, "seed", 0, 2**64 - 1))
    _check("mvSimSetChannelSignal", _function("mvSimSetChannelSignal")(
        device.handle, int32(channel, "channel"), ctypes.byref(signal)))


def set_loopback(device: Device, channel: SupportsIndex,
                 output: SupportsIndex) -> None:
    """mvSimSetLoopback: input channel channel reads back output channel
    output (-1: none) while that plays or holds a level (MvError 7 for
    another input channel, 6 for another output)."""
    _check("mvSimSetLoopback", _function("mvSimSetLoopback")(
        device.handle, int32(channel, "channel"), int32(output, "output")))


@dataclass(frozen=True)
class Impairments:
    """mvSimImpairments: the input's impairments, each 0 for off."""

    noise_rms: float = 0.0         # codes
    drift: float = 0.0             # codes per second since the open
    gain_error: float = 0.0        # fraction (0.01: 1 % more)
    loop_delay: int = 0            # input samples
    loop_attenuation: float = 0.0  # decibels
    clock_ppm: float = 0.0         # ppm (negative: slower)


def set_impairments(device: Device, impairments: Impairments) -> None:
    """mvSimSetImpairments: the input's impairments from now on (MvError 6
    for a value out of the card's range; samples already acquired keep
    what they read)."""
    impair = _library.MvSimImpairments(
        float(impairments.noise_rms), float(impairments.drift),
        float(impairments.gain_error),
        in_range(impairments.loop_delay, "loop_delay", -2**63, 2**63 - 1),
        float(impairments.loop_attenuation), float(impairments.clock_ppm))
    _check("mvSimSetImpairments", _function("mvSimSetImpairments")(
        device.handle, ctypes.byref(impair)))


def impairments(device: Device) -> Impairments:
    """mvSimGetImpairments: the input's impairments now."""
    s = _struct("mvSimGetImpairments", device, _library.MvSimImpairments())
    return Impairments(s.noiseRms, s.drift, s.gainError, s.loopDelay,
                       s.loopAttenuation, s.clockPpm)


def over_range(device: Device, channel: SupportsIndex) -> int:
    """mvSimOverRange: samples of an input channel that read 0 or the
    largest code since the device opened."""
    return int(_out("mvSimOverRange", ctypes.c_uint64, device.handle,
                    int32(channel, "channel")))


def channel_source(device: Device, channel: SupportsIndex) -> str:
    """mvSimChannelSource: what an input channel reads, as the device
    parameter CHANNEL_SOURCE says it ("" for no such channel)."""
    handle, number = device.handle, int32(channel, "channel")
    function = _function("mvSimChannelSource")
    return _copied_text(lambda buffer, size: function(handle, number, buffer,
                                                      size))


def input_state(device: Device) -> InputState:
    """mvSimInputState of a multifunction device."""
    s = _struct("mvSimInputState", device, _library.MvSimInputState())
    return InputState(bool(s.running), bool(s.requestActive), s.acquired,
                      s.pending, s.blocksDelivered, s.samplesLost)


def deliver_input_block(device: Device, samples: npt.ArrayLike) -> None:
    """mvSimDeliverInputBlock: hands samples to the data callback as one
    block (under the virtual clock before this returns, on this thread;
    then raises what the callback raised)."""
    array = _samples_argument(samples)
    code = _function("mvSimDeliverInputBlock")(
        device.handle, array.ctypes.data if array.size else None,
        uint32(array.size, "count"))
    _raise_callback_errors()
    _check("mvSimDeliverInputBlock", code)


# ---- Counters and interrupts --------------------------------------------

def set_counter_value(device: Device, counter: SupportsIndex,
                      value: SupportsIndex) -> None:
    """mvSimSetCounterValue: loads a value into a counter now."""
    _check("mvSimSetCounterValue", _function("mvSimSetCounterValue")(
        device.handle, int32(counter, "counter"), uint32(value, "value")))


def set_counter_rate(device: Device, counter: SupportsIndex,
                     pulses_per_second: float) -> None:
    """mvSimSetCounterRate: a counter's input rate from now on."""
    _check("mvSimSetCounterRate", _function("mvSimSetCounterRate")(
        device.handle, int32(counter, "counter"), float(pulses_per_second)))


def counter_value(device: Device, counter: SupportsIndex) -> int:
    """mvSimCounterValue: the live value."""
    return int(_out("mvSimCounterValue", ctypes.c_uint32, device.handle,
                    int32(counter, "counter")))


def counter_running(device: Device, counter: SupportsIndex) -> bool:
    """mvSimCounterRunning: whether the counter counts."""
    return bool(_out("mvSimCounterRunning", ctypes.c_int32, device.handle,
                     int32(counter, "counter")))


def counter_parameter(device: Device, counter: SupportsIndex,
                      parameter: SupportsIndex) -> int:
    """mvSimCounterParameter: a committed CounterParameter."""
    return int(_out("mvSimCounterParameter", ctypes.c_int32, device.handle,
                    int32(counter, "counter"),
                    int32(parameter, "parameter")))


def raise_interrupt(device: Device, status: SupportsIndex) -> None:
    """mvSimRaiseInterrupt: an interrupt with this status word now."""
    _check("mvSimRaiseInterrupt", _function("mvSimRaiseInterrupt")(
        device.handle, uint32(status, "status")))


def pending_interrupts(device: Device) -> int:
    """mvSimPendingInterrupts: raised and not yet taken."""
    return int(_out("mvSimPendingInterrupts", ctypes.c_uint32,
                    device.handle))


def waiting_calls(device: Device) -> int:
    """mvSimWaitingCalls: wait_for_irq calls waiting now."""
    return int(_out("mvSimWaitingCalls", ctypes.c_int32, device.handle))


def interrupt_counts(device: Device) -> InterruptCounts:
    """mvSimInterruptCounts since the device opened."""
    s = _struct("mvSimInterruptCounts", device,
                _library.MvSimInterruptCounts())
    return InterruptCounts(s.raised, s.taken, s.merged)


# ---- Monitor --------------------------------------------------------------

def publish_now() -> None:
    """mvSimPublishNow: publishes every open device for simcardmonitor."""
    _function("mvSimPublishNow")()


def monitor_segment_path() -> str:
    """mvSimMonitorSegmentPath: this process's monitor segment, or ""."""
    return _copied_text(_function("mvSimMonitorSegmentPath"))
