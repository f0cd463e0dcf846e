"""The selectors, bits and numbers of morvik_vez01.h as Python enumerations.

Each member has the value and (but for the prefix) the name of its C
constant, so that ``ErrorCode.OVERRUN == 14 == MV_ERR_OVERRUN``.
"""

from __future__ import annotations

import enum


class ErrorCode(enum.IntEnum):
    """The codes every operation returns (MV_OK, MV_ERR_*)."""

    OK = 0
    UNKNOWN_DEVICE = 1
    INVALID_HANDLE = 2
    NULL_POINTER = 3
    DEVICE_BUSY = 4
    NOT_SUPPORTED = 5
    INVALID_ARGUMENT = 6
    INVALID_CHANNEL = 7
    INVALID_RATE = 8
    INVALID_MODE = 9
    NOT_CONFIGURED = 10
    NO_DATA = 11
    SAMPLE_RANGE = 12
    UNDERRUN = 13
    OVERRUN = 14
    ALREADY_RUNNING = 15
    NOT_RUNNING = 16
    INVALID_COUNTER = 17
    INVALID_PARAMETER = 18
    INVALID_VALUE = 19
    DEVICE_CLOSED = 20
    UNKNOWN_TYPE = 21
    INFO_NUMBER = 22
    TYPE_INDEX = 23
    CONFIG = 24
    UNKNOWN_CODE = 25
    SIMULATED_FAULT = 26
    INTERNAL = 27
    BUSY = 28
    INVALID_PORT = 29
    PORT_DIRECTION = 30
    PORT_VALUE = 31
    IN_USE = 32
    DEVICE_PARAMETER = 33
    READ_ONLY = 34
    NO_DISPLAY = 35
    NO_MANAGER = 36
    MANAGER_FAILED = 37
    DEVICE_REMOVED = 38

    @property
    def c_name(self) -> str:
        """The C name: MV_OK or MV_ERR_<name>."""
        return "MV_OK" if self is ErrorCode.OK else f"MV_ERR_{self.name}"


class CounterParameter(enum.IntEnum):
    """Counter parameters of Device.set_counter_parameters (CNT_PAR_*)."""

    CMP0 = 1
    CMP1 = 2
    CMP0_IRQ = 3
    CMP1_IRQ = 4
    P5 = 5
    P6 = 6
    P9 = 9
    RANGE = 10
    MODE = 11
    P12 = 12


class Irq(enum.IntFlag):
    """Bits of the interrupt mask and of an interrupt's status (MV_IRQ_*);
    Irq.comparator(c, k) is comparator k of counter c."""

    TIMER = 0x10
    COMPARATORS = 0x20
    RESERVED6 = 0x40
    CMP_ALL = 0xFF << 8

    @staticmethod
    def comparator(counter: int, comparator: int) -> "Irq":
        """The bit of comparator 0 or 1 of counter 0 to 3."""
        if not 0 <= counter < IRQ_CMP_COUNTERS or comparator not in (0, 1):
            raise ValueError("counter must be 0 to 3 and comparator 0 or 1")
        return Irq(IRQ_CMP_FIRST << (counter + IRQ_CMP_STRIDE * comparator))


IRQ_CMP_SHIFT = 8
IRQ_CMP_FIRST = 1 << IRQ_CMP_SHIFT
IRQ_CMP_STRIDE = 4
IRQ_CMP_COUNTERS = 4


class GeneratingStatus(enum.IntEnum):
    """Selectors of Device.get_generating_status (MV_GEN_STATUS_*)."""

    BUFFER_LEVEL = 0
    PLAYED = 1
    TAKEN = 2


class InputState(enum.IntFlag):
    """Bits of Device.get_state_buffer_data_input (MV_INPUT_STATE_*)."""

    RUNNING = 0x1
    DATA = 0x2
    OVERFLOW = 0x4
    REQUEST = 0x8


class Direction(enum.IntEnum):
    """Directions of a digital port (MV_DIO_*)."""

    INPUT = 0
    OUTPUT = 1


class CounterStatus(enum.IntFlag):
    """Bits of a counter's latched status word (MV_CNT_STATUS_*)."""

    RUNNING = 0x1
    WRAPPED = 0x2
    CMP0 = 0x4
    CMP1 = 0x8


class Scan(enum.IntEnum):
    """Modes of Device.config_scan_counter (MV_SCAN_*)."""

    OFF = 0
    ON = 1


class InfoFlag(enum.IntFlag):
    """Which parts of an information answer are valid (MV_INFO_FLAG_*)."""

    NUMBER = 1
    TEXT = 2


class DeviceParameter(enum.IntEnum):
    """A device's own numbers (MV_DEV_*) for Device.get_parameters,
    Device.set_parameters and device_info; add a counter (0 to 23) to
    COUNTER_RATE, a port to DIO_WIRING and an input channel (0 to 7) to
    LOOPBACK, CHANNEL_SOURCE and OVER_RANGE."""

    NAME = 5001
    TYPE = 5002
    KIND = 5003
    SIGNAL_KIND = 5010
    SIGNAL_AMPLITUDE = 5011
    SIGNAL_OFFSET = 5012
    SIGNAL_FREQUENCY = 5013
    NOISE_RMS = 5020
    OFFSET_DRIFT = 5021
    GAIN_ERROR = 5022
    LOOP_DELAY = 5023
    LOOP_ATTENUATION = 5024
    CLOCK_PPM = 5025
    LOOPBACK = 5030
    CHANNEL_SOURCE = 5040
    OVER_RANGE = 5050
    COUNTER_RATE = 5100
    DIO_WIRING = 5200


class Catalogue(enum.IntEnum):
    """Numbers of the device types' catalogue (MV_CAT_*) for type_info,
    device_info and Device.get_parameters: general 1-100, analog output
    101-200, analog input 201-300, counters 301-400, interrupts 401-500,
    digital ports 1001-1100, calibration 9901-10000. A type defines the
    numbers of what it has; the others answer flags 0."""

    MAKER = 1
    TYPE_NAME = 2
    DESCRIPTION = 3
    DRIVER_VERSION = 4
    BUS = 5
    ANALOG_OUTPUTS = 6
    ANALOG_INPUTS = 7
    SERIAL_NUMBER = 8
    MANUFACTURED = 9
    AO_CHANNELS = 101
    AO_RESOLUTION = 102
    AO_CODE_MIN = 103
    AO_CODE_MAX = 104
    AO_RANGE = 105
    AO_VOLTS_MIN = 106
    AO_VOLTS_MAX = 107
    AO_VOLTS_STEP = 108
    AO_RATE_MAX = 109
    AO_RATE_MIN = 110
    AO_BUFFER = 111
    AO_MODES = 112
    AO_SETTLING = 113
    AO_EXT_TRIGGER = 114
    AI_CHANNELS = 201
    AI_RESOLUTION = 202
    AI_RANGE = 203
    AI_RATE_MAX = 204
    AI_BUFFER = 205
    AI_IMPEDANCE = 206
    AI_GAIN = 207
    AI_NOISE = 208
    AI_DIFFERENTIAL = 209
    AI_SAMPLE_HOLD = 210
    AI_VOLTS_MIN = 211
    AI_VOLTS_MAX = 212
    CNT_COUNTERS = 301
    CNT_WIDTH = 302
    CNT_MAX = 303
    CNT_INPUT_RATE_MAX = 304
    CNT_COMPARATORS = 305
    CNT_MODES = 306
    CNT_CLOCK = 307
    CNT_PERIOD_RESOLUTION = 308
    CNT_EXT_GATE = 309
    IRQ_SOURCES = 401
    IRQ_TIMER_MIN = 402
    IRQ_TIMER_MAX = 403
    IRQ_QUEUE = 404
    IRQ_PRIORITY = 405
    DIO_PORTS = 1001
    DIO_WIDTH = 1002
    CAL_DATE = 9901
    CAL_VALUES = 9902
    CHECKSUM = 10000


INFO_FIRST = 1
INFO_LAST = 10000
INFO_NAME_OFFSET = 10000
SAMPLE_CODE_MAX = 4095
DRIVER_VERSION = 0x0107
ERROR_TEXT_SIZE = 1000
NAME_SIZE = 256

# The ranges the header states for channel, port and counter arguments.
OUTPUT_CHANNELS = 2
INPUT_CHANNELS = 8
COUNTERS = 24
