"""The morvik_vez01 driver library and the simulated card's scripting
interface (morvik_vez01_sim.h) for Python, through the standard library's
ctypes only.

The library is found by MORVIK_VEZ01_LIBRARY (the file itself), else in the
folder that "pkg-config --variable=libdir morvik_vez01" names. Every
function returns what its C counterpart writes; a code other than 0 raises
MvError, which carries the code and the card's own Czech caption and text.
"""
import ctypes
import os
import subprocess

MV_ERR_OVERRUN = 14
MV_ERR_SIMULATED_FAULT = 26
MV_DEV_SIGNAL_KIND = 5010
MV_DEV_SIGNAL_OFFSET = 5012
MV_DEV_COUNTER_RATE = 5100
MV_ERROR_TEXT_SIZE = 1000

# void callback(uint32_t reserved1, uint32_t reserved2,
#               const uint32_t *samples, uint32_t count)
DataCallback = ctypes.CFUNCTYPE(None, ctypes.c_uint32, ctypes.c_uint32,
                                ctypes.POINTER(ctypes.c_uint32),
                                ctypes.c_uint32)


def _library_file():
    named = os.environ.get("MORVIK_VEZ01_LIBRARY")
    if named:
        return named
    folder = subprocess.run(
        ["pkg-config", "--variable=libdir", "morvik_vez01"],
        capture_output=True, text=True, check=True).stdout.strip()
    return os.path.join(folder, "libmorvik_vez01.so")


_lib = ctypes.CDLL(_library_file())
_i32, _u32, _p = ctypes.c_int32, ctypes.c_uint32, ctypes.POINTER
_SIGNATURES = {
    "Mv_Init_Driver": [_p(_i32), ctypes.c_char_p],
    "Mv_Close_Driver": [_i32],
    "Mv_Get_ErrorMessage": [_i32, ctypes.c_char_p, ctypes.c_char_p],
    "Mv_Set_Parameters": [_i32, _i32, _p(ctypes.c_double), ctypes.c_char_p],
    "Mv_Set_AO": [_i32, _i32, _u32],
    "Mv_Get_SingleAcquisition": [_i32, _i32, _p(_u32)],
    "Mv_Config_Acquisition": [_i32, _i32, _i32, _i32, _i32],
    "Mv_Config_Timing_Acquisition": [_i32, _p(ctypes.c_double),
                                     _p(ctypes.c_double)],
    "Mv_Start_Acquisition": [_i32, _i32],
    "Mv_Stop_Acquisition": [_i32],
    "Mv_Start_Buffer_Data_Request": [_i32, DataCallback, _i32, _u32,
                                     ctypes.c_void_p],
    "Mv_Stop_Buffer_Data_Request": [_i32],
    "Mv_Start_Counter": [_i32, _i32],
    "Mv_Save_StartStop_Counter": [_i32],
    "Mv_Load_Counter": [_i32, _i32],
    "Mv_Get_Counter": [_i32, _i32, _p(_u32), _i32, _i32],
    # The scripting interface of the simulated card.
    "mvSimReset": [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_size_t],
    "mvSimUseRealClock": [ctypes.c_double],
    "mvSimAdvanceMs": [ctypes.c_double],
    "mvSimJournalCount": [ctypes.c_char_p],
    "mvSimJournalText": [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_size_t],
    "mvSimAddFault": [ctypes.c_char_p, _u32, _i32],
}
for _name, _arguments in _SIGNATURES.items():
    getattr(_lib, _name).argtypes = _arguments
    getattr(_lib, _name).restype = _i32
_lib.mvSimNowNs.restype = ctypes.c_int64
_lib.mvSimJournalCount.restype = ctypes.c_size_t
_lib.mvSimJournalText.restype = ctypes.c_size_t


class MvError(Exception):
    """A driver call that answered a code other than 0."""

    def __init__(self, operation, code):
        caption = ctypes.create_string_buffer(MV_ERROR_TEXT_SIZE)
        text = ctypes.create_string_buffer(MV_ERROR_TEXT_SIZE)
        _lib.Mv_Get_ErrorMessage(code, caption, text)
        self.operation, self.code = operation, code
        self.caption = caption.value.decode()
        self.text = text.value.decode()
        super().__init__(f"{operation} failed with code {code}: "
                         f"{self.caption}: {self.text}")


def call(operation, *arguments):
    """Calls a driver operation; raises MvError unless it answers 0."""
    code = getattr(_lib, operation)(*arguments)
    if code != 0:
        raise MvError(operation, code)


# ---- The driver's operations that the examples use ----------------------

def open_device(name):
    handle = ctypes.c_int32()
    call("Mv_Init_Driver", ctypes.byref(handle), name.encode())
    return handle.value


def close_device(h):
    call("Mv_Close_Driver", h)


def set_parameter(h, number, value=None, text=None):
    number_value = ctypes.c_double(value) if value is not None else None
    call("Mv_Set_Parameters", h, number,
         ctypes.byref(number_value) if number_value is not None else None,
         text.encode() if text is not None else None)


def set_output(h, channel, code):
    call("Mv_Set_AO", h, channel, code)


def read_input(h, channel):
    value = ctypes.c_uint32()
    call("Mv_Get_SingleAcquisition", h, channel, ctypes.byref(value))
    return value.value


def start_counters(h, counters):
    for counter in counters:
        call("Mv_Start_Counter", h, counter)
    call("Mv_Save_StartStop_Counter", h)


def latch_counters(h, counters):
    """Every counter's value, latched at one instant."""
    call("Mv_Load_Counter", h, 0)
    values = []
    for counter in counters:
        value = ctypes.c_uint32()
        call("Mv_Get_Counter", h, counter, ctypes.byref(value), 1, 0)
        values.append(value.value)
    return values


class BlockAcquisition:
    """Continuous acquisition of one channel, each block of samples handed
    to a data callback that keeps the block's average. The callback runs on
    the card's thread (with a virtual clock: on the thread that advances
    it)."""

    def __init__(self, h, channel, rate, block_length):
        self.h, self.averages = h, []
        # ctypes must keep the callback object alive while the card may
        # call it: until the request is stopped.
        self._callback = DataCallback(self._block)
        call("Mv_Config_Acquisition", h, 0, 0, channel, 1)
        rate_value, reserved = ctypes.c_double(rate), ctypes.c_double(0)
        call("Mv_Config_Timing_Acquisition", h, ctypes.byref(rate_value),
             ctypes.byref(reserved))
        call("Mv_Start_Buffer_Data_Request", h, self._callback, 1 << channel,
             block_length, None)
        call("Mv_Start_Acquisition", h, 2)

    def _block(self, _reserved1, _reserved2, samples, count):
        if count:
            self.averages.append(sum(samples[:count]) / count)

    def stop(self):
        # Once the request is stopped, the callback is not called again.
        call("Mv_Stop_Buffer_Data_Request", self.h)
        call("Mv_Stop_Acquisition", self.h)


# ---- The simulated card's scripting interface ---------------------------

def sim_reset(toml=None):
    """Resets the card (see morvik_vez01_sim(3)); raises ValueError with
    the reason when the configuration is refused."""
    error = ctypes.create_string_buffer(MV_ERROR_TEXT_SIZE)
    if _lib.mvSimReset(toml.encode() if toml else None, error,
                       len(error)) != 0:
        raise ValueError(error.value.decode())


def sim_use_virtual_clock():
    _lib.mvSimUseVirtualClock()


def sim_use_real_clock(speed=1.0):
    call("mvSimUseRealClock", speed)


def sim_advance_ms(milliseconds):
    call("mvSimAdvanceMs", milliseconds)


def sim_now_ns():
    return _lib.mvSimNowNs()


def sim_add_fault(operation, call_number, code=MV_ERR_SIMULATED_FAULT):
    call("mvSimAddFault", operation.encode(), call_number, code)


def sim_journal(operation=None):
    """The journal's lines, of one operation or of every call."""
    name = operation.encode() if operation else None
    size = _lib.mvSimJournalText(name, None, 0) + 1
    text = ctypes.create_string_buffer(size)
    _lib.mvSimJournalText(name, text, size)
    return text.value.decode().splitlines()
